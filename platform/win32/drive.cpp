// Drives on Windows: the system's own drive letters, and the free space of
// the volume that holds a directory.
#include "platform/drive.h"

#include "platform/drivecalls.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/win32/native.h"

namespace platform {

namespace systemcalls {

// Reports a volume's space and finds, checks and changes the current drive. Letters are taken in
// either case: setCurrentDrive checks one through driveRoot before it changes to the root, and
// currentDrive reads the letter back from the working directory, giving 0 when that has none, as
// in a network folder.
bool diskSpace(const std::string& path, DiskSpace& out) {
  ULARGE_INTEGER freeToCaller;
  ULARGE_INTEGER total;
  ULARGE_INTEGER totalFree;
  if (!::GetDiskFreeSpaceExA(path.c_str(), &freeToCaller, &total, &totalFree)) return failWithLastError();
  out.freeToCaller = freeToCaller.QuadPart;
  out.total = total.QuadPart;
  out.totalFree = totalFree.QuadPart;
  return true;
}

}  // namespace systemcalls

std::string driveSetting(char) { return {}; }

std::optional<std::string> driveRoot(char letter) {
  letter = upperCase(letter);
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  // Bit 0 of the mask is drive A: 'd' becomes 'D', which needs bit 3 (value 8).
  if ((::GetLogicalDrives() & (1u << (letter - 'A'))) == 0) return std::nullopt;
  // Without the backslash "D:" would mean that drive's current folder, not its root.
  return std::string(1, letter) + ":\\";
}

bool setCurrentDrive(char letter) {
  auto root = driveRoot(letter);
  if (!root) {
    setLastError(static_cast<int>(ERROR_INVALID_DRIVE));
    return false;
  }
  return changeDirectory(*root);
}

char currentDrive() {
  auto cwd = currentDirectory();
  if (!cwd || cwd->size() < 2 || (*cwd)[1] != ':') return 0;
  const char letter = upperCase((*cwd)[0]);
  return letter >= 'A' && letter <= 'Z' ? letter : 0;
}

}  // namespace platform

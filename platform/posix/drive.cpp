// Drives on POSIX. Linux has no drive letters: letter X names the directory
// in the environment variable VAULT_DRIVE_X, C defaults to "/".
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdlib>

#include "platform/drive.h"
#include "platform/drivecalls.h"
#include "platform/error.h"
#include "platform/file.h"

namespace platform {

namespace systemcalls {

bool diskSpace(const std::string& path, DiskSpace& out) {
  struct statvfs vfs;
  if (::statvfs(path.c_str(), &vfs) != 0) {
    setLastError(errno);
    return false;
  }
  // The block counts are in units of f_frsize; f_bsize stands in where that is 0. 1000 blocks of
  // 4096 bytes give 4096000.
  std::uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
  // f_bavail leaves out the blocks reserved for the superuser, so this can be less than totalFree.
  out.freeToCaller = static_cast<std::uint64_t>(vfs.f_bavail) * unit;
  out.total = static_cast<std::uint64_t>(vfs.f_blocks) * unit;
  out.totalFree = static_cast<std::uint64_t>(vfs.f_bfree) * unit;
  return true;
}

}  // namespace systemcalls

std::string driveSetting(char letter) { return std::string("VAULT_DRIVE_") + upperCase(letter); }

std::optional<std::string> driveRoot(char letter) {
  letter = upperCase(letter);
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  const std::string variable = driveSetting(letter);
  // A variable set to nothing counts as unset: C then still falls back to the root directory, and
  // another letter has no drive.
  if (const char* value = std::getenv(variable.c_str()); value != nullptr && *value != '\0') return std::string(value);
  if (letter == 'C') return std::string("/");
  return std::nullopt;
}

// This moves the whole process's working directory, which relative paths start from.
bool setCurrentDrive(char letter) {
  auto root = driveRoot(letter);
  if (!root) {
    setLastError(err::notFound);
    return false;
  }
  return changeDirectory(*root);
}

// Picks the letter whose root is the deepest one holding the working directory, and 0 when there
// is none or the directory cannot be read. Of letters with equally long roots the first in the
// alphabet wins.
char currentDrive() {
  auto cwd = currentDirectory();
  if (!cwd) return 0;
  char best = 0;
  std::size_t bestLength = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    auto root = driveRoot(letter);
    if (!root) continue;
    std::string r = *root;
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    // The character after the root must be a slash. With D at /data, /data/x is on D (length 5
    // beats C's 1), but /database is not and stays on C.
    bool inside = (r == "/") || *cwd == r || (cwd->size() > r.size() && cwd->compare(0, r.size(), r) == 0 &&
                                             (*cwd)[r.size()] == '/');
    if (inside && (best == 0 || r.size() > bestLength)) {
      best = letter;
      bestLength = r.size();
    }
  }
  return best;
}

}  // namespace platform

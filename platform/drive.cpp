// Drive letters on a system without them: letter X names the directory in
// the environment variable VAULT_DRIVE_X, C defaults to "/".
#include "platform/drive.h"

#include <cstdlib>
#include <utility>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/systemcalls.h"

namespace platform {

namespace {
std::function<bool(const std::string&, DiskSpace&)>& spaceSeam() {
  static std::function<bool(const std::string&, DiskSpace&)> f;
  return f;
}
}  // namespace

std::optional<std::string> driveRoot(char letter) {
  letter = upperCase(letter);
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  std::string variable = "VAULT_DRIVE_";
  variable.push_back(letter);
  if (const char* value = std::getenv(variable.c_str()); value != nullptr && *value != '\0') return std::string(value);
  if (letter == 'C') return std::string("/");
  return std::nullopt;
}

bool setCurrentDrive(char letter) {
  auto root = driveRoot(letter);
  if (!root) {
    setLastError(err::notFound);
    return false;
  }
  return changeDirectory(*root);
}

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
    bool inside = (r == "/") || *cwd == r || (cwd->size() > r.size() && cwd->compare(0, r.size(), r) == 0 &&
                                             (*cwd)[r.size()] == '/');
    if (inside && (best == 0 || r.size() > bestLength)) {
      best = letter;
      bestLength = r.size();
    }
  }
  return best;
}

bool diskSpace(const std::string& path, DiskSpace& out) {
  if (spaceSeam()) return spaceSeam()(path, out);
  return systemcalls::diskSpace(path.empty() ? "." : path, out);
}

void setDiskSpaceQueryForTesting(std::function<bool(const std::string&, DiskSpace&)> query) {
  spaceSeam() = std::move(query);
}

}  // namespace platform

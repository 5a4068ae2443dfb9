// The free space of a drive, through the test seam or the system. The
// drive letters themselves are the system's (posix/, win32/ drive.cpp).
#include "platform/drive.h"

#include <utility>

#include "platform/drivecalls.h"
#include "platform/error.h"
#include "platform/file.h"

namespace platform {

namespace {
std::function<bool(const std::string&, DiskSpace&)>& spaceSeam() {
  static std::function<bool(const std::string&, DiskSpace&)> f;
  return f;
}
}  // namespace

bool diskSpace(const std::string& path, DiskSpace& out) {
  if (spaceSeam()) return spaceSeam()(path, out);
  return systemcalls::diskSpace(path.empty() ? "." : path, out);
}

void setDiskSpaceQueryForTesting(std::function<bool(const std::string&, DiskSpace&)> query) {
  spaceSeam() = std::move(query);
}

}  // namespace platform

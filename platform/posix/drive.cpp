#include <sys/statvfs.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/systemcalls.h"

namespace platform::systemcalls {

bool diskSpace(const std::string& path, DiskSpace& out) {
  struct statvfs vfs;
  if (::statvfs(path.c_str(), &vfs) != 0) {
    setLastError(errno);
    return false;
  }
  std::uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
  out.freeToCaller = static_cast<std::uint64_t>(vfs.f_bavail) * unit;
  out.total = static_cast<std::uint64_t>(vfs.f_blocks) * unit;
  out.totalFree = static_cast<std::uint64_t>(vfs.f_bfree) * unit;
  return true;
}

}  // namespace platform::systemcalls

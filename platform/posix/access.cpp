// Whether the user may write a file, as the system decides it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/systemcalls.h"

namespace platform::systemcalls {

bool writeAllowed(const std::string& path) {
  const int saved = errno;
  const bool allowed = ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
  errno = saved;
  return allowed;
}

}  // namespace platform::systemcalls

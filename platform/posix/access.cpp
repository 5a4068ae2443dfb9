// Whether the user may write a file, or replace it by a rename, as the
// system decides it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/filecalls.h"

namespace platform::systemcalls {

bool writeAllowed(const std::string& path) {
  const int saved = errno;
  const bool allowed = ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
  errno = saved;
  return allowed;
}

bool renameAllowed(const std::string& path) {
  const int saved = errno;
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat entry, holder;
  bool allowed = ::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
  // In a directory with the sticky bit only the owner of an entry, the
  // owner of the directory and root may replace or remove the entry.
  if (allowed && ::lstat(path.c_str(), &entry) == 0 && ::stat(directory.c_str(), &holder) == 0 &&
      (holder.st_mode & S_ISVTX) != 0) {
    const uid_t user = ::geteuid();
    allowed = user == 0 || entry.st_uid == user || holder.st_uid == user;
  }
  errno = saved;
  return allowed;
}

}  // namespace platform::systemcalls

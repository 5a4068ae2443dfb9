// The system calls of a run's lock on POSIX.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/posix/native.h"
#include "platform/systemcalls.h"

namespace platform::systemcalls {

NativeHandle lockFile(const std::string& path, FileAccess access, FileLock::Result& result) {
  const mode_t permissions = creationPermissions(access);
  result = FileLock::Result::Failed;
  // A holder may remove the file between our open and our lock; the lock is
  // then on a file nobody else will find, so the open is made again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd;
    do {
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, permissions);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      setLastError(errno);
      return NativeHandle::none;
    }
    int locked;
    do {
      locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      const int e = errno;
      ::close(fd);
      setLastError(e);
      if (e == EWOULDBLOCK) result = FileLock::Result::HeldElsewhere;
      return NativeHandle::none;
    }
    struct stat held;
    struct stat named;
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      result = FileLock::Result::Acquired;
      return handleOf(fd);
    }
    ::close(fd);
  }
  setLastError(EAGAIN);
  return NativeHandle::none;
}

}  // namespace platform::systemcalls

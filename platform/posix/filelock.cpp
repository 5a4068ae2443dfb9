#include "platform/filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/error.h"
#include "platform/faults.h"
#include "platform/posix/native.h"

namespace platform {

FileLock::~FileLock() { release(); }

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void FileLock::release() {
  if (fd_ < 0) return;
  ::close(std::exchange(fd_, -1));
}

FileLock FileLock::tryAcquire(const std::string& path, Result& result, FileAccess access) {
  const mode_t permissions = creationPermissions(access);
  FileLock lock;
  result = Result::Failed;
  if (injectedFailure(SysOp::Open, path)) return lock;
  // A holder may remove the file between our open and our lock; the lock is
  // then on a file nobody else will find, so the open is made again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd;
    do {
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, permissions);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      setLastError(errno);
      return lock;
    }
    int locked;
    do {
      locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      const int e = errno;
      ::close(fd);
      setLastError(e);
      if (e == EWOULDBLOCK) result = Result::HeldElsewhere;
      return lock;
    }
    struct stat held;
    struct stat named;
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      lock.fd_ = fd;
      result = Result::Acquired;
      return lock;
    }
    ::close(fd);
  }
  setLastError(EAGAIN);
  return lock;
}

}  // namespace platform

// The system calls of a run's lock on POSIX.
//
// The lock file is never followed as a link and never opened unless it is a
// regular file: it is opened with O_NOFOLLOW and without waiting (a FIFO
// never holds the open up), and its status is read from the descriptor.
// A lock that every user can test: the file is created readable by everyone
// (its mode less the umask), and a user who may not write an existing one
// opens it for reading, which flock needs no more than. Such a file that no
// run holds is left over from a finished run of another user: it is removed
// and made anew, when the directory lets this user remove it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/posix/native.h"
#include "platform/systemcalls.h"

namespace platform::systemcalls {

namespace {

int openForLock(const std::string& path, int flags, mode_t permissions) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, permissions);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// An open that may be refused by the file's own permissions (another user's
// file, or one made read-only) rather than by the path.
bool refusedByPermissions(int e) { return e == EACCES || e == EPERM || e == EROFS; }

}  // namespace

NativeHandle lockFile(const std::string& path, FileAccess access, FileLock::Result& result, bool& created) {
  const mode_t permissions = creationPermissions(access);
  result = FileLock::Result::Failed;
  created = false;
  // A holder may remove the file between our open and our lock; the lock is
  // then on a file nobody else will find, so the open is made again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    bool made = true;
    bool writable = true;
    int fd = openForLock(path, O_RDWR | O_CREAT | O_EXCL, permissions);
    if (fd < 0 && errno == EEXIST) {
      made = false;
      fd = openForLock(path, O_RDWR, 0);
      if (fd < 0 && errno == ENOENT) continue;   // removed since: made again
      if (fd < 0 && refusedByPermissions(errno)) {
        const int refusal = errno;
        writable = false;
        fd = openForLock(path, O_RDONLY, 0);
        // Neither written nor read: the lock cannot be tested, which is
        // never taken as free.
        if (fd < 0 && refusedByPermissions(errno)) errno = refusal;
      }
    }
    if (fd < 0) {
      const int e = errno;
      if (e == ENOENT && !made) continue;
      // O_NOFOLLOW refuses a link (a dangling one too) with ELOOP, and a
      // directory cannot be opened for writing: neither is a regular file.
      setLastError(e == ELOOP || e == EISDIR ? ENODEV : e);
      return NativeHandle::none;
    }
    struct stat held;
    const bool known = ::fstat(fd, &held) == 0;
    if (!known || !S_ISREG(held.st_mode)) {
      const int e = known ? ENODEV : errno;
      ::close(fd);
      setLastError(e);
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
    struct stat named;
    if (::lstat(path.c_str(), &named) != 0 || held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
      ::close(fd);
      continue;
    }
    if (!writable) {
      // No run holds it: a finished run's file that this user may not
      // write. It goes, while it is still held, and is made anew.
      const bool removed = ::unlink(path.c_str()) == 0;
      const int e = errno;
      ::close(fd);
      if (!removed) {
        setLastError(refusedByPermissions(e) ? EACCES : e);
        return NativeHandle::none;
      }
      continue;
    }
    created = made;
    result = FileLock::Result::Acquired;
    return handleOf(fd);
  }
  setLastError(EAGAIN);
  return NativeHandle::none;
}

}  // namespace platform::systemcalls

// The system calls of a run's lock on POSIX.
//
// The lock is a write lock on the whole file through an open file
// description (F_OFD_SETLK): it needs a descriptor open for writing, so only
// a user who may write krt.dat can take it, and it belongs to the open file,
// so a client batch that inherits the descriptor holds it too. A user who
// may only read krt.dat tests it (F_OFD_GETLK through a read descriptor) and
// never holds it. Locks of another kind (flock) do not count, nor does a
// read lock: only a run holds a write lock.
//
// The lock file is never followed as a link and never opened unless it is a
// regular file: it is opened with O_NOFOLLOW and without waiting (a FIFO
// never holds the open up), and its status is read from the descriptor.
// It is created readable by everyone (its mode less the umask). A file the
// user may not write, one of another user's, or one that only readers lock
// is taken as a finished run's file when no run holds it: it is replaced by
// a new file of the user's, where the directory lets this user replace it.
// The replacement never removes a name that another run has locked in the
// meantime (see replaceFinished).
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/error.h"
#include "platform/filelockcalls.h"
#include "platform/posix/native.h"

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

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether path names the file `held` (never through a link).
bool names(const char* path, const struct stat& held) {
  struct stat named;
  return ::lstat(path, &named) == 0 && sameFile(named, held);
}

struct flock wholeFile(short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 0;
  return range;
}

// Takes the run's write lock without waiting: 0, or the error (EAGAIN when
// another lock is in the way).
int takeWriteLock(int fd) {
  struct flock range = wholeFile(F_WRLCK);
  int locked;
  do {
    locked = ::fcntl(fd, F_OFD_SETLK, &range);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) return 0;
  return errno == EACCES ? EAGAIN : errno;
}

// Whether a run holds the file: a write lock on it, seen through any
// descriptor, one open for reading only too. A lock that cannot be tested
// counts as held.
bool heldByARun(int fd) {
  struct flock range = wholeFile(F_RDLCK);
  if (::fcntl(fd, F_OFD_GETLK, &range) != 0) return true;
  return range.l_type == F_WRLCK;
}

// A new, empty lock file of this user's under a name of its own beside
// `path`, locked; its name in `temporary`. -1 with errno when it cannot be
// made.
int makeLockedAside(const std::string& path, mode_t permissions, std::string& temporary) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = path + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".new";
    const int fd = openForLock(temporary, O_RDWR | O_CREAT | O_EXCL, permissions);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    if (const int e = takeWriteLock(fd); e != 0) {
      ::unlink(temporary.c_str());
      ::close(fd);
      errno = e;
      return -1;
    }
    return fd;
  }
  errno = EEXIST;
  return -1;
}

bool exchangeNames(const std::string& a, const std::string& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

enum class Replaced { Done, Again, Refused };

// Replaces `finished` (open as fd, tested free of runs) at path by a new
// locked file of this user's (in `fd` when Done). The new file is made
// aside and exchanged with the old one in one step; then the old one must
// still be the file tested and still free. A run that locked it meanwhile
// keeps it: the names are exchanged back and the attempt is made again
// (that run then holds what it found, or sees the new file, held, for an
// instant and tries again). The old file's name goes only once no run can
// hold it under krt.dat any more.
Replaced replaceFinished(const std::string& path, int& fd, const struct stat& finished, mode_t permissions) {
  std::string aside;
  const int made = makeLockedAside(path, permissions, aside);
  if (made < 0) {
    setLastError(refusedByPermissions(errno) ? EACCES : errno);
    return Replaced::Refused;
  }
  struct stat mine;
  ::fstat(made, &mine);
  if (!exchangeNames(aside, path)) {
    const int e = errno;
    if (names(aside.c_str(), mine)) ::unlink(aside.c_str());
    ::close(made);
    if (e == ENOENT) return Replaced::Again;   // gone since: made anew
    setLastError(refusedByPermissions(e) ? EACCES : e);
    return Replaced::Refused;
  }
  if (names(aside.c_str(), finished) && !heldByARun(fd)) {
    ::unlink(aside.c_str());
    ::close(fd);
    fd = made;
    return Replaced::Done;
  }
  if (exchangeNames(aside, path) && names(aside.c_str(), mine)) ::unlink(aside.c_str());
  ::close(made);
  return Replaced::Again;
}

}  // namespace

namespace {

// How the lock file was opened: made by this open (exclusively), or found
// and opened for reading and writing, or for reading only where the user may
// not write it.
struct Opened {
  int fd = -1;
  bool made = false;
  bool writable = false;
};

// Opens the lock file, making it when it is missing. fd -1 with errno when
// it cannot be opened at all; ENOENT when it went between the two opens.
Opened openLockFile(const std::string& path, mode_t permissions) {
  Opened opened{openForLock(path, O_RDWR | O_CREAT | O_EXCL, permissions), true, true};
  if (opened.fd >= 0 || errno != EEXIST) return opened;
  opened.made = false;
  opened.fd = openForLock(path, O_RDWR, 0);
  if (opened.fd >= 0 || !refusedByPermissions(errno)) return opened;
  const int refusal = errno;
  opened.writable = false;
  opened.fd = openForLock(path, O_RDONLY, 0);
  // Neither written nor read: the lock cannot be tested, which is never
  // taken as free.
  if (opened.fd < 0 && refusedByPermissions(errno)) errno = refusal;
  return opened;
}

// Records why the lock file could not be opened. O_NOFOLLOW refuses a link
// (a dangling one too) with ELOOP, and a directory cannot be opened for
// writing: neither is a regular file.
void recordOpenFailure(int e) { setLastError(e == ELOOP || e == EISDIR ? ENODEV : e); }

// The open file's status, when it is a regular file; false with the error
// recorded otherwise.
bool regularFileStatus(int fd, struct stat& status) {
  const bool known = ::fstat(fd, &status) == 0;
  if (known && S_ISREG(status.st_mode)) return true;
  setLastError(known ? ENODEV : errno);
  return false;
}

// What became of one attempt at the lock.
enum class Attempt { Held, Refused, Again };

// Takes the lock on the open file, or replaces a finished run's file that
// this user cannot hold (not writable, another user's, or locked by readers
// only). Held: `opened.fd` is the locked file's (a replacement's, with
// `made`). Refused: `result` and the error recorded. Again: the file went
// or changed under its name meanwhile.
Attempt lockOpened(const std::string& path, Opened& opened, const struct stat& status, mode_t permissions,
                   FileLock::Result& result) {
  // Another user's file is never this run's lock, even where it may be
  // written: its owner could rename it away or put another under its name.
  const bool own = status.st_uid == ::geteuid();
  const int locked = opened.writable && own ? takeWriteLock(opened.fd) : EAGAIN;
  if (locked == 0) return names(path.c_str(), status) ? Attempt::Held : Attempt::Again;
  if (locked != EAGAIN) {
    setLastError(locked);
    return Attempt::Refused;
  }
  if (heldByARun(opened.fd)) {
    setLastError(EWOULDBLOCK);
    result = FileLock::Result::HeldElsewhere;
    return Attempt::Refused;
  }
  switch (replaceFinished(path, opened.fd, status, permissions)) {
    case Replaced::Done:
      opened.made = true;
      return Attempt::Held;
    case Replaced::Again:
      return Attempt::Again;
    case Replaced::Refused:
      break;
  }
  return Attempt::Refused;
}

}  // namespace

NativeHandle lockFile(const std::string& path, FileAccess access, FileLock::Result& result, bool& created) {
  const mode_t permissions = creationPermissions(access);
  result = FileLock::Result::Failed;
  created = false;
  // A holder may remove the file between our open and our lock; the lock is
  // then on a file nobody else will find, so the open is made again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    Opened opened = openLockFile(path, permissions);
    if (opened.fd < 0 && errno == ENOENT && !opened.made) continue;   // removed since: made again
    if (opened.fd < 0) {
      recordOpenFailure(errno);
      return NativeHandle::none;
    }
    struct stat status;
    const Attempt outcome = regularFileStatus(opened.fd, status)
                                ? lockOpened(path, opened, status, permissions, result)
                                : Attempt::Refused;
    if (outcome == Attempt::Held) {
      created = opened.made;
      result = FileLock::Result::Acquired;
      return handleOf(opened.fd);
    }
    ::close(opened.fd);
    if (outcome == Attempt::Refused) return NativeHandle::none;
  }
  setLastError(EAGAIN);
  return NativeHandle::none;
}

bool removeHeldFile(const std::string& path, NativeHandle held) {
  struct stat file;
  if (::fstat(descriptorOf(held), &file) != 0) {
    setLastError(errno);
    return false;
  }
  if (!names(path.c_str(), file)) return true;   // not the held file's name any more
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  setLastError(errno);
  return false;
}

NativeHandle duplicateHandle(NativeHandle handle) {
  const int fd = ::fcntl(descriptorOf(handle), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) setLastError(errno);
  return fd < 0 ? NativeHandle::none : handleOf(fd);
}

}  // namespace platform::systemcalls

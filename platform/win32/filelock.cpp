// The system calls of a run's lock on Windows: LockFileEx on one byte far
// beyond any data, so that the lock never stands in the way of the file's
// own reads and writes (Windows byte-range locks bind every handle).
//
// The lock file is opened as it stands, never through a link (the reparse
// point itself is opened), and only a regular disk file is locked. A user
// who may not write an existing one opens it for reading, which the lock
// needs no more than.
#include "platform/error.h"
#include "platform/systemcalls.h"
#include "platform/win32/native.h"

namespace platform::systemcalls {

namespace {

HANDLE openForLock(const std::string& path, DWORD access, DWORD disposition) {
  return ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

NativeHandle lockFile(const std::string& path, FileAccess, FileLock::Result& result, bool& created) {
  result = FileLock::Result::Failed;
  created = false;
  HANDLE h = openForLock(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  created = h != INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_ALREADY_EXISTS;
  if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
    h = openForLock(path, GENERIC_READ, OPEN_EXISTING);
    // Neither written nor read: the lock cannot be tested, which is never
    // taken as free.
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_NOT_FOUND)
      ::SetLastError(ERROR_ACCESS_DENIED);
  }
  if (h == INVALID_HANDLE_VALUE) {
    // A directory (or a link to one) cannot be opened as a file at all: it
    // is told as what it is, not as a file the user may not open.
    const DWORD e = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    const bool notAFile = e == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
                          (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
    setLastError(static_cast<int>(notAFile ? ERROR_BAD_DEVICE : e));
    return NativeHandle::none;
  }
  const std::optional<FileInfo> status = statusOf(h);
  if (!status || !status->isRegular) {
    const DWORD e = status ? ERROR_BAD_DEVICE : ::GetLastError();
    ::CloseHandle(h);
    created = false;
    setLastError(static_cast<int>(e));
    return NativeHandle::none;
  }
  OVERLAPPED at{};
  at.Offset = 0;
  at.OffsetHigh = 0x7FFFFFF0u;
  if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD e = ::GetLastError();
    ::CloseHandle(h);
    created = false;
    setLastError(static_cast<int>(e));
    if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) result = FileLock::Result::HeldElsewhere;
    return NativeHandle::none;
  }
  result = FileLock::Result::Acquired;
  return handleOf(h);
}

}  // namespace platform::systemcalls

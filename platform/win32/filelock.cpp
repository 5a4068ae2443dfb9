// The system calls of a run's lock on Windows: LockFileEx on one byte far
// beyond any data, so that the lock never stands in the way of the file's
// own reads and writes (Windows byte-range locks bind every handle).
//
// The lock file is opened as it stands, never through a link (the reparse
// point itself is opened), and only a regular disk file is locked. Only a
// handle open for writing takes the lock; a user who may not write an
// existing one opens it for reading and only tests it (a shared lock taken
// and given back at once). Such a file that no run holds is deleted through
// a handle of its own, after checking that the name still names the file
// tested, and made anew. A run that locked it in between keeps it: a file
// whose deletion is pending keeps its name while it is open, and every new
// open of it is refused, so no second run starts beside the first.
#include "platform/error.h"
#include "platform/filelockcalls.h"
#include "platform/win32/native.h"

namespace platform::systemcalls {

namespace {

HANDLE openForLock(const std::string& path, DWORD access, DWORD disposition) {
  return ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

OVERLAPPED lockedByte() {
  OVERLAPPED at{};
  at.Offset = 0;
  at.OffsetHigh = 0x7FFFFFF0u;
  return at;
}

bool lockViolation(DWORD e) { return e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING; }

// Whether a run holds the file, tested through a handle of any access.
bool heldByARun(HANDLE h) {
  OVERLAPPED at = lockedByte();
  if (!::LockFileEx(h, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return true;
  at = lockedByte();
  ::UnlockFileEx(h, 0, 1, 0, &at);
  return false;
}

bool sameFile(const FileInfo& a, const FileInfo& b) { return a.volume == b.volume && a.fileIndex == b.fileIndex; }

// Deletes path when it names the file `held`, through a handle of its own
// to what the name names: the file checked is the file deleted. True when
// deleted or when the name names nothing or another file.
bool deleteIfNamed(const std::string& path, const FileInfo& held) {
  HANDLE named = ::CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) {
    const DWORD e = ::GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return true;
    setLastError(static_cast<int>(e));
    return false;
  }
  const std::optional<FileInfo> status = statusOf(named);
  bool done = true;
  if (status && sameFile(*status, held)) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    done = ::SetFileInformationByHandle(named, FileDispositionInfo, &disposition, sizeof disposition) != 0;
    if (!done) setLastError(static_cast<int>(::GetLastError()));
  }
  ::CloseHandle(named);
  return done;
}

}  // namespace

NativeHandle lockFile(const std::string& path, FileAccess, FileLock::Result& result, bool& created) {
  result = FileLock::Result::Failed;
  created = false;
  for (int attempt = 0; attempt < 8; ++attempt) {
    bool writable = true;
    HANDLE h = openForLock(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    created = h != INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_ALREADY_EXISTS;
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
      writable = false;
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
      if (e == ERROR_FILE_NOT_FOUND && !writable) continue;   // gone since: made anew
      const DWORD attributes = ::GetFileAttributesA(path.c_str());
      const bool notAFile = e == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
                            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
      setLastError(static_cast<int>(notAFile ? ERROR_BAD_DEVICE : e));
      created = false;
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
    if (!writable) {
      const bool held = heldByARun(h);
      ::CloseHandle(h);
      if (held) {
        setLastError(ERROR_LOCK_VIOLATION);
        result = FileLock::Result::HeldElsewhere;
        return NativeHandle::none;
      }
      // No run holds it: a finished run's file that this user may not
      // write. It goes, where the directory allows, and is made anew.
      if (!deleteIfNamed(path, *status)) {
        setLastError(ERROR_ACCESS_DENIED);
        return NativeHandle::none;
      }
      continue;
    }
    OVERLAPPED at = lockedByte();
    if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      const DWORD e = ::GetLastError();
      ::CloseHandle(h);
      created = false;
      setLastError(static_cast<int>(e));
      if (lockViolation(e)) result = FileLock::Result::HeldElsewhere;
      return NativeHandle::none;
    }
    result = FileLock::Result::Acquired;
    return handleOf(h);
  }
  setLastError(ERROR_LOCK_VIOLATION);
  return NativeHandle::none;
}

bool removeHeldFile(const std::string& path, NativeHandle held) {
  const std::optional<FileInfo> status = statusOf(win32HandleOf(held));
  return status && deleteIfNamed(path, *status);
}

NativeHandle duplicateHandle(NativeHandle handle) {
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), win32HandleOf(handle), ::GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    setLastError(static_cast<int>(::GetLastError()));
    return NativeHandle::none;
  }
  return handleOf(copy);
}

}  // namespace platform::systemcalls

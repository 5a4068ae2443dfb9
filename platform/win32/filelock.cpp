// The system calls of a run's lock on Windows: LockFileEx on one byte far
// beyond any data, so that the lock never stands in the way of the file's
// own reads and writes (Windows byte-range locks bind every handle).
#include "platform/error.h"
#include "platform/systemcalls.h"
#include "platform/win32/native.h"

namespace platform::systemcalls {

NativeHandle lockFile(const std::string& path, FileAccess, FileLock::Result& result) {
  result = FileLock::Result::Failed;
  const HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    failWithLastError();
    return NativeHandle::none;
  }
  OVERLAPPED at{};
  at.Offset = 0;
  at.OffsetHigh = 0x7FFFFFF0u;
  if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD e = ::GetLastError();
    ::CloseHandle(h);
    setLastError(static_cast<int>(e));
    if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) result = FileLock::Result::HeldElsewhere;
    return NativeHandle::none;
  }
  result = FileLock::Result::Acquired;
  return handleOf(h);
}

}  // namespace platform::systemcalls

// The system calls of files, held directories and paths on Windows. Files
// are opened with CreateFileA sharing reading, writing and removal with
// other openers; a file held open elsewhere without that sharing is refused
// with the system's sharing error. The layer's neutral files consult the
// fault hook and keep the objects; these calls only ask the system and
// record its error.
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/filecalls.h"
#include "platform/win32/native.h"

namespace platform {

bool isAbsolutePath(std::string_view path) {
  if (!path.empty() && (path.front() == '\\' || path.front() == '/')) return true;
  return path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/') &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool canNameAFile(std::string_view path) {
  if (path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\")) path.remove_prefix(4);
  return path.find_first_of("?*") == std::string_view::npos;
}

namespace systemcalls {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool fail(DWORD number) {
  setLastError(static_cast<int>(number));
  return false;
}

bool writesOutput(OpenMode mode) {
  return mode == OpenMode::WriteCreateTruncateBinary || mode == OpenMode::WriteCreateTruncateText ||
         mode == OpenMode::AppendText || mode == OpenMode::CreateNewBinary;
}

DWORD desiredAccess(OpenMode mode) {
  switch (mode) {
    case OpenMode::ReadBinary:
    case OpenMode::ReadDatabaseFile: return GENERIC_READ;
    case OpenMode::ReadWriteBinary: return GENERIC_READ | GENERIC_WRITE;
    default: return GENERIC_WRITE;
  }
}

DWORD disposition(OpenMode mode) {
  switch (mode) {
    case OpenMode::WriteCreateTruncateBinary:
    case OpenMode::WriteCreateTruncateText:
    case OpenMode::AppendText: return OPEN_ALWAYS;
    case OpenMode::CreateNewBinary: return CREATE_NEW;
    default: return OPEN_EXISTING;
  }
}

HANDLE openRaw(const std::string& path, OpenMode mode, DWORD flags) {
  return ::CreateFileA(path.c_str(), desiredAccess(mode), kShareAll, nullptr, disposition(mode),
                       FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}

bool seekTo(HANDLE h, std::uint64_t offset, DWORD method = FILE_BEGIN) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  return ::SetFilePointerEx(h, to, nullptr, method) != 0;
}

std::optional<std::uint64_t> pointerOf(HANDLE h) {
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  LARGE_INTEGER at;
  if (!::SetFilePointerEx(h, zero, &at, FILE_CURRENT)) return std::nullopt;
  return static_cast<std::uint64_t>(at.QuadPart);
}

// The checks of a handle just opened in `mode`: reads its status, refuses
// a device or pipe under an output's name as access denied (a directory
// never opens without backup semantics), and for a database file or with
// plainNoLinks anything but a regular file; empties an output that holds
// anything and puts an append at the end. The handle, or none with the
// error recorded.
NativeHandle checkOpened(HANDLE h, OpenMode mode, bool plainNoLinks, std::optional<FileInfo>& info) {
  info.reset();
  if (h == INVALID_HANDLE_VALUE) {
    failWithLastError();
    return NativeHandle::none;
  }
  const auto refuse = [h](DWORD reason) {
    ::CloseHandle(h);
    fail(reason);
    return NativeHandle::none;
  };
  std::optional<FileInfo> status = statusOf(h);
  if (status && status->isDirectory) return refuse(ERROR_ACCESS_DENIED);
  if (status && !status->isRegular && writesOutput(mode)) return refuse(ERROR_ACCESS_DENIED);
  if (mode == OpenMode::ReadDatabaseFile || plainNoLinks) {
    if (!status) return refuse(static_cast<DWORD>(lastError()));
    if (!status->isRegular) return refuse(plainNoLinks ? ERROR_ACCESS_DENIED : ERROR_BAD_DEVICE);
  }
  if (status && status->size > 0 &&
      (mode == OpenMode::WriteCreateTruncateBinary || mode == OpenMode::WriteCreateTruncateText)) {
    if (!seekTo(h, 0) || !::SetEndOfFile(h)) return refuse(::GetLastError());
    status->size = 0;
  }
  if (mode == OpenMode::AppendText && !seekTo(h, 0, FILE_END)) return refuse(::GetLastError());
  info = status;
  return handleOf(h);
}

// The path of a held directory as the system names it, without the "\\?\"
// that marks a path taken as it stands.
std::optional<std::string> heldPath(NativeHandle directory) {
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleA(win32HandleOf(directory), buffer.data(),
                                                     static_cast<DWORD>(buffer.size()), VOLUME_NAME_DOS);
    if (length == 0) return failWithLastError(), std::nullopt;
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.assign(length + 1, '\0');
  }
  if (buffer.rfind("\\\\?\\UNC\\", 0) == 0) return buffer.replace(0, 7, "\\");
  if (buffer.rfind("\\\\?\\", 0) == 0) return buffer.substr(4);
  return buffer;
}

std::optional<std::string> entryPath(NativeHandle directory, std::string_view name) {
  auto dir = heldPath(directory);
  if (!dir) return std::nullopt;
  return joinPath(*dir, name);
}

// Status of path: links followed or not. Opening for no access at all
// needs no sharing, so a file held open without sharing still tells its
// status.
std::optional<FileInfo> statusOfPath(const std::string& path, bool followLinks) {
  const HANDLE h = ::CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                                 nullptr);
  if (h == INVALID_HANDLE_VALUE) return failWithLastError(), std::nullopt;
  std::optional<FileInfo> info = statusOf(h);
  ::CloseHandle(h);
  return info;
}

}  // namespace

NativeHandle openFile(const std::string& path, OpenMode mode, FileAccess, std::optional<FileInfo>& info) {
  // Who may read a created file follows the directory's rules on Windows.
  return checkOpened(openRaw(path, mode, 0), mode, false, info);
}

NativeHandle openPlainFile(const std::string& path, OpenMode mode, std::optional<FileInfo>& info) {
  return checkOpened(openRaw(path, mode, FILE_FLAG_OPEN_REPARSE_POINT), mode, true, info);
}

NativeHandle openUnshared(const std::string& path, std::optional<FileInfo>& info) {
  return checkOpened(::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                     OpenMode::ReadBinary, false, info);
}

NativeHandle openFileIn(NativeHandle directory, std::string_view name, OpenMode mode, std::optional<FileInfo>& info) {
  info.reset();
  auto path = entryPath(directory, name);
  if (!path) return NativeHandle::none;
  return checkOpened(openRaw(*path, mode, 0), mode, false, info);
}

NativeHandle openEntryToRead(NativeHandle directory, std::string_view name) {
  auto path = entryPath(directory, name);
  if (!path) return NativeHandle::none;
  const HANDLE h = openRaw(*path, OpenMode::ReadDatabaseFile, 0);
  if (h == INVALID_HANDLE_VALUE) failWithLastError();
  return handleOf(h);
}

namespace {

DWORD chunkOf(std::size_t n) { return n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n); }

// One read, at the file pointer or at an offset; the end of a file or of a
// pipe's writing is 0 bytes.
std::int64_t readOnce(HANDLE h, void* buffer, std::size_t n, OVERLAPPED* at) {
  DWORD got = 0;
  if (::ReadFile(h, buffer, chunkOf(n), &got, at)) return got;
  const DWORD e = ::GetLastError();
  if (e == ERROR_HANDLE_EOF || e == ERROR_BROKEN_PIPE) return 0;
  return fail(e), -1;
}

OVERLAPPED overlappedAt(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

}  // namespace

std::int64_t readSome(NativeHandle file, void* buffer, std::size_t n) {
  return readOnce(win32HandleOf(file), buffer, n, nullptr);
}

// A read at an offset moves the file pointer of a synchronous handle; it is
// put back where it was.
std::int64_t readSomeAt(NativeHandle file, std::uint64_t offset, void* buffer, std::size_t n) {
  const HANDLE h = win32HandleOf(file);
  const auto saved = pointerOf(h);
  if (!saved) return failWithLastError(), -1;
  OVERLAPPED at = overlappedAt(offset);
  const std::int64_t got = readOnce(h, buffer, n, &at);
  if (!seekTo(h, *saved) && got >= 0) return failWithLastError(), -1;
  return got;
}

std::int64_t writeSome(NativeHandle file, const void* data, std::size_t n) {
  DWORD written = 0;
  if (!::WriteFile(win32HandleOf(file), data, chunkOf(n), &written, nullptr)) return failWithLastError(), -1;
  return written;
}

std::int64_t writeSomeAt(NativeHandle file, std::uint64_t offset, const void* data, std::size_t n) {
  const HANDLE h = win32HandleOf(file);
  const auto saved = pointerOf(h);
  if (!saved) return failWithLastError(), -1;
  OVERLAPPED at = overlappedAt(offset);
  DWORD written = 0;
  if (!::WriteFile(h, data, chunkOf(n), &written, &at)) {
    const DWORD e = ::GetLastError();
    seekTo(h, *saved);
    return fail(e), -1;
  }
  if (!seekTo(h, *saved)) return failWithLastError(), -1;
  return written;
}

bool flushToDisk(NativeHandle file) {
  if (!::FlushFileBuffers(win32HandleOf(file))) return failWithLastError();
  return true;
}

bool seek(NativeHandle file, std::uint64_t offset) {
  if (!seekTo(win32HandleOf(file), offset)) return failWithLastError();
  return true;
}

std::optional<std::uint64_t> position(NativeHandle file) {
  auto at = pointerOf(win32HandleOf(file));
  if (!at) failWithLastError();
  return at;
}

std::optional<FileInfo> handleStatus(NativeHandle file) { return statusOf(win32HandleOf(file)); }

// Files get the permissions of their directory: a file that replaces
// another takes nothing of it.
bool takeAccessOf(NativeHandle, const std::string&, FileAccess) { return true; }

// The end of the file is set at the file pointer; the pointer then goes
// back, but never beyond the new end, so that a file opened to append goes
// on at its end as it does where the system appends by itself.
bool truncate(NativeHandle file, std::uint64_t size) {
  const HANDLE h = win32HandleOf(file);
  const auto saved = pointerOf(h);
  if (!saved) return failWithLastError();
  if (!seekTo(h, size) || !::SetEndOfFile(h)) {
    const DWORD e = ::GetLastError();
    seekTo(h, *saved);
    return fail(e);
  }
  if (!seekTo(h, *saved < size ? *saved : size)) return failWithLastError();
  return true;
}

bool closeHandle(NativeHandle handle) {
  if (!::CloseHandle(win32HandleOf(handle))) return failWithLastError();
  return true;
}

NativeHandle holdDirectory(const std::string& path) {
  // Held for no access at all: only to name the place that its entries are
  // opened and queried from.
  const HANDLE h =
      ::CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    failWithLastError();
    return NativeHandle::none;
  }
  const auto status = statusOf(h);
  if (!status || !status->isDirectory) {
    ::CloseHandle(h);
    fail(ERROR_DIRECTORY);
    return NativeHandle::none;
  }
  return handleOf(h);
}

std::optional<FileInfo> entryStatus(NativeHandle directory, std::string_view name) {
  auto path = entryPath(directory, name);
  if (!path) return std::nullopt;
  return statusOfPath(*path, false);
}

bool pathExists(const std::string& path) {
  const DWORD saved = ::GetLastError();
  const bool exists = ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  ::SetLastError(saved);
  return exists;
}

std::optional<FileInfo> pathStatus(const std::string& path) { return statusOfPath(path, false); }

std::optional<FileInfo> followedPathStatus(const std::string& path) {
  const SystemError saved = lastSystemError();
  auto info = statusOfPath(path, true);
  if (!info) {
    // No error is recorded: the one before stays.
    restoreLastError(saved);
  }
  return info;
}

bool removeFile(const std::string& path) {
  if (!::DeleteFileA(path.c_str())) return failWithLastError();
  return true;
}

bool makeDirectory(const std::string& path) {
  if (!::CreateDirectoryA(path.c_str(), nullptr)) return failWithLastError();
  return true;
}

bool renameReplacing(const std::string& from, const std::string& to) {
  if (!::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return failWithLastError();
  return true;
}

bool renameNoReplace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails as one.
  if (!::MoveFileExA(from.c_str(), to.c_str(), 0)) return failWithLastError();
  return true;
}

std::optional<std::string> currentDirectory() {
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = ::GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return failWithLastError(), std::nullopt;
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.assign(length, '\0');
  }
}

bool changeDirectory(const std::string& path) {
  if (!::SetCurrentDirectoryA(path.c_str())) return failWithLastError();
  return true;
}

}  // namespace systemcalls

}  // namespace platform

// What the Windows system-call files share: a NativeHandle is a HANDLE (or a
// SOCKET), the file times become time_t one way, and a file's information
// from its handle becomes a FileInfo one way.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/handle.h"

namespace platform {

inline HANDLE win32HandleOf(NativeHandle handle) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle));
}
inline NativeHandle handleOf(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE || handle == nullptr
             ? NativeHandle::none
             : static_cast<NativeHandle>(reinterpret_cast<std::intptr_t>(handle));
}

// Records the calling thread's last error of the system.
inline bool failWithLastError() {
  setLastError(static_cast<int>(::GetLastError()));
  return false;
}

// A FILETIME (100 ns units since 1601) as seconds since 1970; 0 for none.
inline std::time_t timeOf(const FILETIME& ft) {
  const std::uint64_t ticks = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  constexpr std::uint64_t kEpochDifference = 116444736000000000ull;
  if (ticks < kEpochDifference) return 0;
  return static_cast<std::time_t>((ticks - kEpochDifference) / 10000000ull);
}

inline std::uint64_t joined(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

// What the system tells of a file from its attributes and times.
inline void fillFileInfo(FileInfo& info, DWORD attributes, std::uint64_t size, const FILETIME& created,
                         const FILETIME& accessed, const FILETIME& written) {
  info.isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.isSymlink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !info.isDirectory;
  info.isRegular = !info.isDirectory && !info.isSymlink && (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
  info.readableByAll = true;   // Windows keeps no "others may read" bit
  info.size = info.isDirectory ? 0 : size;
  info.lastWrite = timeOf(written);
  info.lastAccess = timeOf(accessed);
  info.created = timeOf(created);
  info.linkCount = 1;
}

// Status of an open handle: a disk file's information, or for a device or
// pipe only that it is not regular. Nothing with the error recorded.
inline std::optional<FileInfo> statusOf(HANDLE handle) {
  std::optional<FileInfo> info;
  const DWORD type = ::GetFileType(handle);
  if (type != FILE_TYPE_DISK) {
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) return failWithLastError(), info;
    info.emplace();   // a character device or pipe: nothing regular about it
    return info;
  }
  BY_HANDLE_FILE_INFORMATION data;
  if (!::GetFileInformationByHandle(handle, &data)) return failWithLastError(), info;
  FileInfo& i = info.emplace();
  fillFileInfo(i, data.dwFileAttributes, joined(data.nFileSizeHigh, data.nFileSizeLow), data.ftCreationTime,
               data.ftLastAccessTime, data.ftLastWriteTime);
  i.linkCount = data.nNumberOfLinks;
  i.fileIndex = joined(data.nFileIndexHigh, data.nFileIndexLow);
  i.volume = data.dwVolumeSerialNumber;
  return info;
}

// One argument as the C runtime of the started program reads it back:
// quoted when it is empty or holds a blank or quote, a quote escaped, and
// backslashes doubled where they stand before a quote.
std::string quotedArgument(const std::string& arg);

// Starts commandLine (with the environment block NAME=VALUE each, or the
// inherited one when null) in directory ("" for the current one), its
// standard handles the three given (a null handle stays closed) and no other
// handle of this process inherited; in `job`, when one is given, from its
// first instruction on. The process handle, or null with the error recorded
// (a process that could not be put in the job is ended).
HANDLE startProcess(const std::string& commandLine, const std::vector<std::string>* environment,
                    const std::string& directory, HANDLE input, HANDLE output, HANDLE error, DWORD flags,
                    HANDLE job = nullptr);

// A handle of the null device (or a created file) that started programs
// may inherit, closed at the end of its scope.
struct InheritableHandle {
  HANDLE handle = INVALID_HANDLE_VALUE;
  InheritableHandle(const std::string& path, DWORD access, DWORD disposition);
  ~InheritableHandle();
  InheritableHandle(const InheritableHandle&) = delete;
  InheritableHandle& operator=(const InheritableHandle&) = delete;
  bool isOpen() const { return handle != INVALID_HANDLE_VALUE; }
};

}  // namespace platform

// The system calls of mappings on Windows. The mapping object is closed as
// soon as its view is made: the view keeps it alive.
#include "platform/error.h"
#include "platform/mappingcalls.h"
#include "platform/win32/native.h"

namespace platform::systemcalls {

void* mapView(NativeHandle file, std::uint64_t size, MapAccess access) {
  const bool write = access == MapAccess::ReadWrite;
  const HANDLE mapping =
      ::CreateFileMappingA(win32HandleOf(file), nullptr, write ? PAGE_READWRITE : PAGE_READONLY,
                           static_cast<DWORD>(size >> 32), static_cast<DWORD>(size & 0xFFFFFFFFu), nullptr);
  if (mapping == nullptr) return failWithLastError(), nullptr;
  void* view = ::MapViewOfFile(mapping, write ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size));
  const DWORD e = ::GetLastError();
  ::CloseHandle(mapping);
  if (view == nullptr) setLastError(static_cast<int>(e));
  return view;
}

bool flushView(void* view, std::uint64_t size) {
  // Starts the write-back of the view without waiting for the disk.
  if (!::FlushViewOfFile(view, static_cast<SIZE_T>(size))) return failWithLastError();
  return true;
}

bool unmapView(void* view, std::uint64_t) {
  if (!::UnmapViewOfFile(view)) return failWithLastError();
  return true;
}

}  // namespace platform::systemcalls

// The system calls of mappings on POSIX.
#include <sys/mman.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/mappingcalls.h"
#include "platform/posix/native.h"

namespace platform::systemcalls {

void* mapView(NativeHandle file, std::uint64_t size, MapAccess access) {
  const int protection = access == MapAccess::ReadWrite ? (PROT_READ | PROT_WRITE) : PROT_READ;
  void* view = ::mmap(nullptr, static_cast<std::size_t>(size), protection, MAP_SHARED, descriptorOf(file), 0);
  if (view != MAP_FAILED) return view;
  setLastError(errno);
  return nullptr;
}

bool flushView(void* view, std::uint64_t size) {
  // Like a flush of a Windows view, this starts the write-back and does not
  // wait for the disk; the shared mapping is the file's own page cache.
  if (::msync(view, static_cast<std::size_t>(size), MS_ASYNC) == 0) return true;
  setLastError(errno);
  return false;
}

bool unmapView(void* view, std::uint64_t size) {
  if (::munmap(view, static_cast<std::size_t>(size)) == 0) return true;
  setLastError(errno);
  return false;
}

}  // namespace platform::systemcalls

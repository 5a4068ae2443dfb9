#include "platform/mapping.h"

#include <sys/mman.h>

#include <cerrno>
#include <utility>

#include "platform/error.h"
#include "platform/faults.h"
#include "platform/posix/native.h"

namespace platform {

bool MappedFile::map(std::uint64_t size) {
  if (!file_.isOpen()) {
    setLastError(EBADF);
    return false;
  }
  if (size == 0) {
    setLastError(EINVAL);
    return false;
  }
  if (injectedFailure(SysOp::Map, file_.path())) return false;
  auto current = file_.size();
  if (!current) return false;
  if (*current < size) {
    if (access_ != MapAccess::ReadWrite) {
      setLastError(EACCES);
      return false;
    }
    if (!file_.truncate(size)) return false;
  }
  int protection = access_ == MapAccess::ReadWrite ? (PROT_READ | PROT_WRITE) : PROT_READ;
  void* view = ::mmap(nullptr, static_cast<std::size_t>(size), protection, MAP_SHARED, descriptorOf(file_.handle_), 0);
  if (view == MAP_FAILED) {
    setLastError(errno);
    return false;
  }
  view_ = view;
  mappedSize_ = size;
  return true;
}

bool MappedFile::flush() {
  if (view_ == nullptr) return true;
  if (injectedFailure(SysOp::Flush, file_.path())) return false;
  // Like a flush of a Windows view, this starts the write-back and does not
  // wait for the disk; the shared mapping is the file's own page cache.
  if (::msync(view_, static_cast<std::size_t>(mappedSize_), MS_ASYNC) != 0) {
    setLastError(errno);
    return false;
  }
  return true;
}

bool MappedFile::unmap() {
  if (view_ == nullptr) return true;
  void* view = std::exchange(view_, nullptr);
  std::size_t size = static_cast<std::size_t>(std::exchange(mappedSize_, 0));
  if (injectedFailure(SysOp::Unmap, file_.path())) {
    ::munmap(view, size);
    return false;
  }
  if (::munmap(view, size) != 0) {
    setLastError(errno);
    return false;
  }
  return true;
}

}  // namespace platform

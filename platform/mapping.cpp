// A mapped file's ownership, its opening and the steps of its mapping, each
// consulting the fault hook before the system's call.
#include "platform/mapping.h"

#include <utility>

#include "platform/error.h"
#include "platform/faults.h"
#include "platform/mappingcalls.h"

namespace platform {

// Ties a memory view to the file it maps: open sets the file and the access, map makes the view,
// and flush and unmap act on it. A null view_ means that nothing is mapped. The view ends before
// its file is closed or replaced, since unmap still asks file_ for its path.
MappedFile::~MappedFile() {
  unmap();
  file_.close();
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : file_(std::move(other.file_)),
      access_(other.access_),
      view_(std::exchange(other.view_, nullptr)),
      mappedSize_(std::exchange(other.mappedSize_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    unmap();
    file_ = std::move(other.file_);
    access_ = other.access_;
    view_ = std::exchange(other.view_, nullptr);
    mappedSize_ = std::exchange(other.mappedSize_, 0);
  }
  return *this;
}

bool MappedFile::open(const std::string& path, MapAccess access) {
  access_ = access;
  file_ = File::open(path, access == MapAccess::ReadWrite ? OpenMode::ReadWriteBinary : OpenMode::ReadBinary);
  return file_.isOpen();
}

bool MappedFile::open(File file, MapAccess access) {
  access_ = access;
  file_ = std::move(file);
  return file_.isOpen();
}

bool MappedFile::map(std::uint64_t size) {
  if (!file_.isOpen()) {
    setLastError(err::notOpen);
    return false;
  }
  if (size == 0) {
    setLastError(err::invalid);
    return false;
  }
  if (injectedFailure(SysOp::Map, file_.path())) return false;
  auto current = file_.size();
  if (!current) return false;
  // A short file must grow first, which needs write access: for a size of 4096, a file of 100
  // bytes becomes 4096 bytes long with ReadWrite but fails with accessDenied under ReadOnly; a
  // file of 8192 bytes keeps its length.
  if (*current < size) {
    if (access_ != MapAccess::ReadWrite) {
      setLastError(err::accessDenied);
      return false;
    }
    if (!file_.truncate(size)) return false;
  }
  void* view = systemcalls::mapView(file_.handle_, size, access_);
  if (view == nullptr) return false;
  // Stored only once the mapping succeeded, so a failed step leaves both fields as they were.
  view_ = view;
  mappedSize_ = size;
  return true;
}

bool MappedFile::flush() {
  // With no view there is nothing to write back, which counts as success.
  if (view_ == nullptr) return true;
  if (injectedFailure(SysOp::Flush, file_.path())) return false;
  return systemcalls::flushView(view_, mappedSize_);
}

// The view is given up whatever the hook says; a failure the hook injects is
// the one recorded.
bool MappedFile::unmap() {
  if (view_ == nullptr) return true;
  // Cleared before the system's call, so that the destructor does not unmap the same view again,
  // even after a failure.
  void* view = std::exchange(view_, nullptr);
  const bool unmapped = systemcalls::unmapView(view, std::exchange(mappedSize_, 0));
  if (injectedFailure(SysOp::Unmap, file_.path())) return false;
  return unmapped;
}

}  // namespace platform

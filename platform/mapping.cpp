// A mapped file's ownership and its opening; the mapping itself is the
// system's.
#include "platform/mapping.h"

#include <utility>

namespace platform {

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

}  // namespace platform

// Memory mapping of a file, read-only or read/write.
//
// The steps are separate calls so that a caller can report each failure on
// its own: open the file, learn its size, map it (growing the file where the
// mapping asks for more than it holds), read its information, and at the end
// flush, unmap, give the file its final size and close it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file.h"

namespace platform {

enum class MapAccess { ReadOnly, ReadWrite };

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Opens an existing file. False with lastError() on failure.
  bool open(const std::string& path, MapAccess access);
  // Takes a file already open (for reading and writing with ReadWrite)
  // instead of opening one by name. False with lastError() when it is closed.
  bool open(File file, MapAccess access);
  bool isOpen() const { return file_.isOpen(); }
  std::optional<std::uint64_t> fileSize() { return file_.size(); }
  std::optional<FileInfo> fileInfo() { return file_.info(); }

  // Maps `size` bytes from offset 0 (the file grows to that size first when
  // it is shorter). A size of 0 fails with error invalid.
  bool map(std::uint64_t size);
  bool isMapped() const { return view_ != nullptr; }
  unsigned char* data() const { return static_cast<unsigned char*>(view_); }
  std::uint64_t mappedSize() const { return mappedSize_; }

  bool flush();
  bool unmap();
  bool setFileSize(std::uint64_t size) { return file_.truncate(size); }
  bool closeFile() { return file_.close(); }

 private:
  File file_;
  MapAccess access_ = MapAccess::ReadOnly;
  void* view_ = nullptr;
  std::uint64_t mappedSize_ = 0;
};

}  // namespace platform

// A source of bytes for the readers: an open file, or bytes already in
// memory. A reader written over a ByteSource reads a database file, a
// listing or a journal from disk in the programs and from a buffer in a
// test or a fuzz target, with the same code.
//
// Bytes in memory are not copied: the caller keeps them alive as long as the
// source reads them. They are read as a file of that content would be, and
// the test fault hook (platform/faults.h) is consulted on the same
// operations with the source's name as the path, so a read, a size query or
// a positioning can be made to fail, or a read cut short, without a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace platform {

class ByteSource {
 public:
  ByteSource() = default;
  // The open file (a closed File makes a closed source).
  explicit ByteSource(File file) : file_(std::move(file)) {}
  // `bytes` under the name `name` (what path() gives and the fault hook
  // sees), read from offset 0.
  static ByteSource inMemory(std::string_view bytes, std::string name);

  bool isOpen() const { return memory_ || file_.isOpen(); }
  bool isInMemory() const { return memory_; }
  const std::string& path() const { return memory_ ? name_ : file_.path(); }

  // As File's calls of the same names: `read` reads from the source's
  // position and advances it, the others read at an absolute offset.
  std::int64_t read(void* buffer, std::size_t n);
  std::int64_t readAt(std::uint64_t offset, void* buffer, std::size_t n);
  std::int64_t readSomeAt(std::uint64_t offset, void* buffer, std::size_t n);
  bool seekOwnPosition() const;
  std::optional<std::uint64_t> size();
  // The file read (closed for bytes in memory): for a caller that opens a
  // file into the source in place, or asks the file something of its own.
  File& file() { return file_; }

  // Closes the file, or lets go of the bytes. Closing a closed source does
  // nothing and succeeds.
  bool close();

 private:
  // The bytes from `offset` on, at most n; -1 when the fault hook fails the
  // read. `single` takes one read's worth (the hook's limit applies once).
  std::int64_t copyOut(std::uint64_t offset, void* buffer, std::size_t n, bool single);

  File file_;
  bool memory_ = false;
  std::string_view bytes_;
  std::string name_;
  std::uint64_t position_ = 0;
};

}  // namespace platform

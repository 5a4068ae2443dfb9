/*
 * Serves reads, size queries and positioning checks from a caller's buffer, or passes them to the
 * held file when the source is not in memory. The in-memory reads all go through copyOut, and only
 * the sequential one uses and moves the stored position.
 */
#include "platform/bytesource.h"

#include <algorithm>
#include <cstring>

#include "platform/error.h"
#include "platform/faults.h"

namespace platform {

ByteSource ByteSource::inMemory(std::string_view bytes, std::string name) {
  ByteSource source;
  source.memory_ = true;
  source.bytes_ = bytes;
  source.name_ = std::move(name);
  return source;
}

// With 10 bytes held, offset 8 and n 4, the first pass copies 2, the second finds the end, and 2
// is returned.
std::int64_t ByteSource::copyOut(std::uint64_t offset, void* buffer, std::size_t n, bool single) {
  char* out = static_cast<char*>(buffer);
  std::size_t total = 0;
  while (total < n) {
    std::size_t limit = 0;
    // Asked before the end check, so a read at the end can fail too; a failure in a later pass
    // drops the count already copied.
    if (injectedFailure(SysOp::Read, name_, &limit)) return -1;
    const std::uint64_t at = offset + total;
    if (at >= bytes_.size()) break;
    std::size_t chunk = std::min<std::uint64_t>(n - total, bytes_.size() - at);
    // A limit shortens one pass only; unless single is set, the loop goes on to fill the rest.
    if (limit != 0) chunk = std::min(chunk, limit);
    std::memcpy(out + total, bytes_.data() + at, chunk);
    total += chunk;
    if (single) break;
  }
  return static_cast<std::int64_t>(total);
}

std::int64_t ByteSource::read(void* buffer, std::size_t n) {
  if (!memory_) return file_.read(buffer, n);
  const std::int64_t got = copyOut(position_, buffer, n, false);
  // A failed read leaves the position where it was.
  if (got > 0) position_ += static_cast<std::uint64_t>(got);
  return got;
}

std::int64_t ByteSource::readAt(std::uint64_t offset, void* buffer, std::size_t n) {
  if (!memory_) return file_.readAt(offset, buffer, n);
  return copyOut(offset, buffer, n, false);
}

std::int64_t ByteSource::readSomeAt(std::uint64_t offset, void* buffer, std::size_t n) {
  if (!memory_) return file_.readSomeAt(offset, buffer, n);
  return copyOut(offset, buffer, n, true);
}

bool ByteSource::seekOwnPosition() const {
  if (!memory_) return file_.seekOwnPosition();
  return !injectedFailure(SysOp::Seek, name_);
}

std::optional<std::uint64_t> ByteSource::size() {
  if (!memory_) return file_.size();
  if (injectedFailure(SysOp::Stat, name_)) return std::nullopt;
  return bytes_.size();
}

bool ByteSource::close() {
  if (!memory_) return file_.close();
  // From here on calls go to file_, so a second close reaches the file's own.
  memory_ = false;
  bytes_ = {};
  name_.clear();
  position_ = 0;
  return true;
}

}  // namespace platform

#include "recordlib/recordstream.h"

#include <algorithm>
#include <cstring>

#include "recordlib/recordtypes.h"

namespace recordlib {

namespace {
// The first fill of a stream reads one page: the header and DH record of a
// log file, or the first records of a data file. Fills that go on through
// the file double, up to the largest chunk; a read that jumps elsewhere
// (names.dat entries, the truncated-length search, a rewind) starts small
// again.
constexpr std::size_t smallestChunk = 64;
constexpr std::size_t largestChunk = 1u << 20;
}  // namespace

RecordMarker decodeRecordMarker(const unsigned char* bytes) {
  RecordMarker marker;
  marker.DataLen = le32(bytes);
  marker.recordType = le16(bytes + 4);
  marker.checkWord = le16(bytes + 6);
  return marker;
}

bool RecordStream::open(const std::string& path) {
  close();
  source_ = platform::ByteSource(platform::File::open(path, platform::OpenMode::ReadDatabaseFile));
  return source_.isOpen();
}

bool RecordStream::open(const platform::Directory& directory, std::string_view name, const std::string& path) {
  close();
  return source_.file().reopenIn(directory, name, platform::OpenMode::ReadDatabaseFile, path);
}

bool RecordStream::openBytes(std::string_view bytes, std::string name) {
  close();
  source_ = platform::ByteSource::inMemory(bytes, std::move(name));
  return true;
}

void RecordStream::setFirstRead(std::size_t bytes) {
  firstChunk_ = std::clamp(bytes, smallestChunk, largestChunk);
  if (bufferLength_ == 0) chunk_ = firstChunk_;
}

void RecordStream::close() {
  source_.close();
  position_ = 0;
  eof_ = false;
  error_ = false;
  bufferStart_ = 0;
  bufferLength_ = 0;
  chunk_ = firstChunk_;
  knownEnd_.reset();
  lastMarker = LastMarker{};
}

bool RecordStream::seek(std::uint64_t offset) {
  if (!source_.isOpen()) return false;
  if (!source_.seekOwnPosition()) return false;
  position_ = offset;
  eof_ = false;
  return true;
}

void RecordStream::learnEnd(std::uint64_t at, std::size_t got) {
  // A short read that brought bytes ends exactly at the end of the file. One
  // that brought none started at or beyond the end, which may lie anywhere
  // before it: taken as the end, it would let a record claim bytes the file
  // does not hold.
  if (got != 0 || at == 0) knownEnd_ = at + got;
}

bool RecordStream::fill(std::uint64_t at, std::size_t atLeast) {
  // A read that starts inside the buffer or at its end goes on through the
  // file (a record straddling the buffer's end); anything else is a jump.
  bool continues = bufferLength_ != 0 && at >= bufferStart_ && at <= bufferStart_ + bufferLength_;
  chunk_ = continues ? std::min(chunk_ * 2, largestChunk) : firstChunk_;
  std::size_t want = std::max(atLeast, chunk_);
  if (buffer_.size() < want) buffer_.resize(want);
  bufferStart_ = at;
  bufferLength_ = 0;
  // One read of the system: a read that comes back short has met the end
  // of the file, which later reads then know without asking again.
  std::int64_t got = source_.readSomeAt(at, buffer_.data(), want);
  if (got < 0) return false;
  bufferLength_ = static_cast<std::size_t>(got);
  if (bufferLength_ < want) learnEnd(at, bufferLength_);
  return true;
}

std::size_t RecordStream::read(void* buffer, std::size_t n) {
  if (!source_.isOpen()) {
    error_ = true;
    return 0;
  }
  if (n == 0) return 0;
  unsigned char* out = static_cast<unsigned char*>(buffer);
  std::size_t got = 0;
  if (knownEnd_ && position_ >= *knownEnd_) {
    got = 0;
  } else if (position_ >= bufferStart_ && position_ - bufferStart_ <= bufferLength_ &&
             n <= bufferLength_ - (position_ - bufferStart_)) {
    std::memcpy(out, buffer_.data() + (position_ - bufferStart_), n);
    got = n;
  } else if (knownEnd_ && *knownEnd_ == bufferStart_ + bufferLength_ && position_ >= bufferStart_) {
    // The buffer already runs to the end of the file: what it holds is all
    // there is.
    got = static_cast<std::size_t>(*knownEnd_ - position_);
    std::memcpy(out, buffer_.data() + (position_ - bufferStart_), got);
  } else if (n > largestChunk) {
    // A record larger than any chunk goes straight into the caller's memory.
    std::int64_t direct = source_.readAt(position_, out, n);
    if (direct < 0) {
      error_ = true;
      return 0;
    }
    got = static_cast<std::size_t>(direct);
    if (got < n) learnEnd(position_, got);
  } else {
    if (!fill(position_, n)) {
      error_ = true;
      return 0;
    }
    got = std::min(n, bufferLength_);
    std::memcpy(out, buffer_.data(), got);
  }
  position_ += got;
  if (got < n) eof_ = true;
  return got;
}

const unsigned char* RecordStream::viewAfterRead(std::uint64_t offset, std::size_t n) {
  if (!source_.isOpen()) return nullptr;
  if (n > largestChunk || (knownEnd_ && (offset > *knownEnd_ || n > *knownEnd_ - offset))) return nullptr;
  if (!fill(offset, n)) return nullptr;
  return buffered(offset, n);
}

bool RecordStream::holds(std::uint64_t offset, std::uint64_t length) {
  if (offset >= bufferStart_ && offset - bufferStart_ <= bufferLength_ &&
      length <= bufferLength_ - (offset - bufferStart_))
    return true;
  if (knownEnd_) return offset <= *knownEnd_ && length <= *knownEnd_ - offset;
  auto total = size();
  return total && offset <= *total && length <= *total - offset;
}

std::optional<std::uint64_t> RecordStream::size() {
  if (!source_.isOpen()) return std::nullopt;
  return source_.size();
}

}  // namespace recordlib

// A database record file open for binary reading, with the position, the
// end-of-file and read-error indicators the record readers test, and a read
// buffer.
//
// The readers position and read a record file many times per record (marker,
// record, re-positioning). Positioning only moves the stream's own position;
// reads are served from a buffer filled with positioned reads of the file, so
// a small log file costs one read of the system, and a data file read from its
// start one read per growing chunk. Records larger than the buffer are read
// straight into the caller's memory.
//
// The stream also remembers the last good record marker its reader met
// (LastMarker): that memory belongs to the open file and is cleared whenever
// the stream is opened, so a marker of one file never judges another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytesource.h"
#include "platform/directory.h"
#include "platform/file.h"

namespace recordlib {

// The 8 bytes before every record's data.
struct RecordMarker {
  std::uint32_t DataLen = 0;      // data bytes that follow the marker
  std::uint16_t recordType = 0;   // two ASCII letters, file order, as one 16-bit value
  std::uint16_t checkWord = 0;    // printed in diagnostics, never verified
};
inline constexpr std::size_t recordMarkerSize = 8;

// Decodes a marker from its 8 bytes.
RecordMarker decodeRecordMarker(const unsigned char* bytes);

// The reader's memory of the last good record marker of a stream.
struct LastMarker {
  std::uint32_t offset = 0;       // where the marker stands
  std::uint32_t DataLen = 0;
  std::uint16_t recordType = 0;
  std::uint16_t checkWord = 0;
};

class RecordStream {
 public:
  RecordStream() = default;
  RecordStream(RecordStream&&) noexcept = default;
  RecordStream& operator=(RecordStream&&) noexcept = default;
  RecordStream(const RecordStream&) = delete;
  RecordStream& operator=(const RecordStream&) = delete;

  // Opens `path` for binary reading at position 0, with clear indicators,
  // an empty buffer and a cleared LastMarker. A stream that was open is
  // closed first. False (stream closed, platform::lastError() set) when the
  // file cannot be opened.
  bool open(const std::string& path);
  // The same for the file `name` of a held directory; `path` is its full
  // path, as path() and messages show it.
  bool open(const platform::Directory& directory, std::string_view name, const std::string& path);
  // Reads `bytes` as the content of a file named `name` (what path() and
  // the fault hook see), with the state open() gives. The bytes must
  // outlive the stream's reading of them.
  bool openBytes(std::string_view bytes, std::string name);
  bool isOpen() const { return source_.isOpen(); }
  bool isInMemory() const { return source_.isInMemory(); }
  void close();
  const std::string& path() const { return source_.path(); }

  // Absolute positioning. Clears the end-of-file indicator. Only moves the
  // stream's own position (no system call); false when the fault hook makes
  // the positioning fail.
  bool seek(std::uint64_t offset);
  std::uint64_t position() const { return position_; }

  // Reads up to n bytes at the position and advances it by the bytes read.
  // Fewer than n bytes set the end-of-file indicator (the file ended); a
  // failing read of the system sets the read-error indicator and gives 0.
  std::size_t read(void* buffer, std::size_t n);

  bool endOfFile() const { return eof_; }
  bool readError() const { return error_; }
  // Clears both indicators.
  void clearIndicators() {
    eof_ = false;
    error_ = false;
  }

  // The size of the first read of the file after the next open (and of a
  // read that jumps elsewhere): a reader that knows how much it needs asks
  // for no more, and one that will read a whole small file reads it at once.
  // Kept over opens; at least 64 bytes, at most the largest read.
  void setFirstRead(std::size_t bytes);

  // The file's current size from the system, or nothing.
  std::optional<std::uint64_t> size();

  // True when the file holds `length` bytes from `offset`: told from the
  // buffer where it can be, else from the file's size (false when the size
  // cannot be read). Lets a reader refuse a record that runs past the end of
  // the file before it sets memory aside for it.
  bool holds(std::uint64_t offset, std::uint64_t length);

  // The n bytes at `offset`, read as read() reads them but left in the
  // stream's buffer instead of copied: a reader that takes a record's fields
  // in place. The position and the indicators are left alone. Nothing when
  // the file does not hold them all, when they are more than one read of the
  // buffer takes, or when the read fails. Valid until the stream reads again.
  const unsigned char* view(std::uint64_t offset, std::size_t n) {
    if (const unsigned char* held = buffered(offset, n)) return held;
    return viewAfterRead(offset, n);
  }

  // The bytes the buffer holds from `offset` on, without reading: empty
  // when it holds none. Valid until the stream reads again.
  std::span<const unsigned char> bufferedFrom(std::uint64_t offset) const {
    if (offset < bufferStart_ || offset - bufferStart_ >= bufferLength_) return {};
    return {buffer_.data() + (offset - bufferStart_), bufferLength_ - static_cast<std::size_t>(offset - bufferStart_)};
  }

  // The underlying open file (for size queries of the caller's own); a
  // closed one for bytes in memory.
  platform::File& file() { return source_.file(); }

  // This stream's last good marker (all zero after open).
  LastMarker lastMarker;

 private:
  bool fill(std::uint64_t at, std::size_t atLeast);
  // view() for bytes the buffer does not hold yet.
  const unsigned char* viewAfterRead(std::uint64_t offset, std::size_t n);
  // The buffer's bytes from `offset` when it holds n of them, else nothing.
  const unsigned char* buffered(std::uint64_t offset, std::size_t n) const {
    if (offset < bufferStart_ || offset - bufferStart_ > bufferLength_ || n > bufferLength_ - (offset - bufferStart_))
      return nullptr;
    return buffer_.data() + (offset - bufferStart_);
  }
  // Records the end of the file after a read at `at` that brought `got`
  // bytes, fewer than asked for.
  void learnEnd(std::uint64_t at, std::size_t got);

  platform::ByteSource source_;
  std::uint64_t position_ = 0;
  bool eof_ = false;
  bool error_ = false;
  std::vector<unsigned char> buffer_;
  std::uint64_t bufferStart_ = 0;
  std::size_t bufferLength_ = 0;
  std::size_t chunk_ = 0;                   // size of the next buffer fill
  std::size_t firstChunk_ = 4096;           // size of a fill that starts afresh
  std::optional<std::uint64_t> knownEnd_;   // end of file seen by a short read
};

}  // namespace recordlib

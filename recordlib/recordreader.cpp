#include "recordlib/recordreader.h"

#include <cstring>
#include <limits>
#include <optional>

#include "platform/file.h"

namespace recordlib {

namespace {

const char* const errorTag = "ERROR : ";
constexpr std::uint64_t probeStep = 65536;
constexpr std::uint64_t largestOffset = std::numeric_limits<std::uint32_t>::max();

// The reader's two marker buffers: every marker read, and the forward
// search's own.
RecordMarker markerBuffer;
RecordMarker probeBuffer;

// Sets `code` for `functionName` and writes its message with the arguments
// its catalog format expects.
template <typename... Args>
void report(const char* functionName, std::int32_t code, Args... args) {
  InfoCodeStatus& s = setInfoCode(functionName, errorTag, code);
  if (s.index >= 0) writeInfoMessage(s, args...);
}

bool statusAllowsRecords() {
  std::int32_t code = getInfoCode().code;
  return code == 0 || code == kInfoTruncatedDataLength;
}

// The size of a stream's bytes in memory; -1 when it cannot be told.
std::int64_t sizeInMemory(RecordStream& stream) {
  std::optional<std::uint64_t> held = stream.size();
  return held ? static_cast<std::int64_t>(*held) : -1;
}

unsigned hexOffset(std::uint64_t offset) { return static_cast<unsigned>(offset); }
long decOffset(std::uint64_t offset) { return static_cast<long>(offset); }

}  // namespace

InfoCodeStatus& openSSLogFile(const std::string& path, RecordStream& stream) {
  if (!stream.open(path)) report("openSSLogFile()", -10, path.c_str());
  return getInfoCode();
}

InfoCodeStatus& openSSLogFile(const platform::Directory& directory, std::string_view name, const std::string& path,
                              RecordStream& stream) {
  if (!stream.open(directory, name, path)) report("openSSLogFile()", -10, path.c_str());
  return getInfoCode();
}

InfoCodeStatus& getLogFileHeaderInfo(RecordStream& stream, const std::string& path,
                                     LogFileHeader& header) {
  const char* fn = "getLogFileHeaderInfo()";
  if (!stream.seek(0)) {
    report(fn, -19, -1, 0u, 0L, path.c_str());
    return getInfoCode();
  }
  std::size_t got = stream.read(header.bytes, sizeof header.bytes);
  if (stream.readError() || got < sizeof header.bytes) {
    // A header cut short by the end of the file is as unreadable as one
    // the system failed to read.
    report(fn, -20, static_cast<int>(got), 0u, 0L, path.c_str());
  } else {
    if (std::memcmp(header.bytes, logFileHeaderText, sizeof logFileHeaderText) != 0)
      report(fn, -21, logFileHeaderText, path.c_str());
    std::uint16_t type = header.fileType();
    if (type != logFileTypeProject && type != logFileTypeFile)
      report(fn, -22, static_cast<int>(type), path.c_str());
  }
  if (!stream.seek(0)) report(fn, -23, -1, 0u, 0L, path.c_str());
  return getInfoCode();
}

void rememberLastMarker(RecordStream& stream, const RecordMarker& marker, std::uint32_t offset) {
  stream.lastMarker.offset = offset;
  stream.lastMarker.DataLen = marker.DataLen;
  stream.lastMarker.recordType = marker.recordType;
  stream.lastMarker.checkWord = marker.checkWord;
}

LastMarker getLastMarker(const RecordStream& stream) { return stream.lastMarker; }

bool followsLastRecord(const RecordStream& stream, std::uint32_t offset) {
  const LastMarker& last = stream.lastMarker;
  return static_cast<std::uint64_t>(offset) ==
         static_cast<std::uint64_t>(last.offset) + last.DataLen + recordMarkerSize;
}

bool isBeyondProbeWindow(std::uint32_t offset) { return (offset & 0xFFFF0000u) != 0; }

std::int64_t getFileSizeByPath(const std::string& path) {
  platform::File file = platform::File::open(path, platform::OpenMode::ReadBinary);
  if (!file.isOpen()) return -1;
  auto size = file.size();
  if (!size) return -1;
  return static_cast<std::int64_t>(*size);
}

const RecordMarker* probeForRM(RecordStream& stream, const std::string& path, std::uint32_t& offset) {
  const std::uint64_t start = offset;
  if (isBeyondProbeWindow(offset)) return nullptr;
  // A file's size is measured by its path, as the search always did; bytes
  // in memory have no path to open and tell their own.
  std::int64_t fileSize = stream.isInMemory() ? sizeInMemory(stream) : getFileSizeByPath(path);
  stream.clearIndicators();
  // Without the file's size the search has no end to stop at: none is made.
  if (fileSize < 0) return nullptr;
  const std::uint64_t size = static_cast<std::uint64_t>(fileSize);
  for (std::uint64_t at = start + probeStep;; at += probeStep) {
    if (at > size || at > largestOffset) return nullptr;
    if (!stream.seek(at)) return nullptr;
    unsigned char bytes[recordMarkerSize];
    std::size_t got = stream.read(bytes, sizeof bytes);
    // A candidate the file does not hold in full is no marker.
    if (stream.readError() || got < sizeof bytes) return nullptr;
    RecordMarker candidate = decodeRecordMarker(bytes);
    if (lookupRecordType(candidate.recordType) < 0 || candidate.DataLen == 0) continue;

    const LastMarker& last = stream.lastMarker;
    std::uint64_t corrected = at - last.offset - recordMarkerSize;
    report("probeForRM()", kInfoTruncatedDataLength, static_cast<unsigned>(last.DataLen), static_cast<unsigned>(last.recordType),
           static_cast<unsigned>(last.checkWord), hexOffset(last.offset), decOffset(last.offset), path.c_str(),
           static_cast<unsigned>(corrected), static_cast<long>(corrected));
    offset = static_cast<std::uint32_t>(at);
    probeBuffer = candidate;
    return &probeBuffer;
  }
}

const RecordMarker* getRM(RecordStream& stream, const std::string& path, std::uint32_t& offset) {
  const char* fn = "getRM()";
  const std::uint32_t at = offset;
  if (!stream.seek(at)) {
    report(fn, -29, -1, hexOffset(at), decOffset(at), path.c_str());
    return nullptr;
  }
  unsigned char bytes[recordMarkerSize];
  std::size_t got = stream.read(bytes, sizeof bytes);
  const RecordMarker* result = &markerBuffer;
  if (stream.endOfFile()) {
    // Fewer than 8 bytes left, possibly none: the normal end of the records.
    report(fn, kInfoEndOfRecords, static_cast<int>(got), hexOffset(at), decOffset(at), path.c_str());
  } else if (stream.readError()) {
    report(fn, -31, static_cast<int>(got), hexOffset(at), decOffset(at), path.c_str());
  } else {
    markerBuffer = decodeRecordMarker(bytes);
    const RecordMarker& m = markerBuffer;
    if (lookupRecordType(m.recordType) >= 0) {
      if (m.DataLen != 0)
        rememberLastMarker(stream, m, at);
      else
        report(fn, -32, static_cast<unsigned>(m.DataLen), static_cast<unsigned>(m.recordType),
               static_cast<unsigned>(m.checkWord), hexOffset(at), decOffset(at), path.c_str());
    } else {
      const RecordMarker* found = followsLastRecord(stream, at) ? probeForRM(stream, path, offset) : nullptr;
      if (found != nullptr) {
        result = found;
        rememberLastMarker(stream, *found, offset);
      } else {
        report(fn, -34, static_cast<unsigned>(m.recordType), static_cast<unsigned>(m.DataLen),
               static_cast<unsigned>(m.recordType), static_cast<unsigned>(m.checkWord), hexOffset(at),
               decOffset(at), path.c_str());
      }
    }
  }
  if (!stream.seek(offset)) report(fn, -30, -1, hexOffset(offset), decOffset(offset), path.c_str());
  return statusAllowsRecords() ? result : nullptr;
}

RecordView getXX(RecordStream& stream, const std::string& path, std::uint32_t& offset) {
  const char* fn = "getXX()";
  const RecordMarker* marker = getRM(stream, path, offset);
  if (marker == nullptr) return {};
  const std::uint32_t at = offset;
  const std::uint64_t length = static_cast<std::uint64_t>(marker->DataLen) + recordMarkerSize;
  const unsigned type = marker->recordType;
  const int row = lookupRecordType(marker->recordType);

  // A record must end inside the file and where the 32-bit running offset
  // can still reach: otherwise it is not read, and no memory is set aside
  // for a length the file does not hold.
  if (row < 0 || at + length > largestOffset || !stream.holds(at, length)) {
    report(fn, -18, type, hexOffset(at), decOffset(at), path.c_str());
    return {};
  }
  if (!reserveRecordBuffer(row, static_cast<std::uint32_t>(length))) {
    report(fn, -17, type, hexOffset(at), decOffset(at), path.c_str());
    return {};
  }
  RecordTypeRow& r = recordTypeRow(row);
  std::size_t got = stream.read(r.buffer.data(), static_cast<std::size_t>(length));
  if (stream.readError() || got < length) {
    report(fn, -18, type, hexOffset(at), decOffset(at), path.c_str());
    return {};
  }
  offset = static_cast<std::uint32_t>(at + length);
  return RecordView(r.buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace recordlib

/*
 * Reads records in two passes: the marker is read and checked first, then the stream goes back and
 * the whole record, marker included, is read into a buffer. getXX builds on getRM for log, data
 * and um.dat files, and failures there go into the shared info-code status. getEXX builds on
 * getERM for names.dat, where failures only print a line. getLongName and displayName sit on top
 * of the second pair and turn a failed lookup into a fallback to the short name. The caller's
 * offset moves only after a full read.
 */
#include "nameresolve/olderreader.h"

#include <limits>

#include "nameresolve/olderinfocode.h"
#include "platform/text.h"

namespace nameresolve {

namespace {

// The marker buffer: keeps the last marker read between calls.
RecordMarker markerBuffer;

// These two give the offset the exact types that %x and %ld expect, since variadic arguments are
// not converted to fit the format.
unsigned hexOffset(std::uint32_t offset) { return offset; }
long decOffset(std::uint32_t offset) { return static_cast<long>(offset); }

// Cuts out one 16-bit half for the messages: a DataLen of 0x00010040 is shown as 0040 by
// word(DataLen) and 0001 by word(DataLen >> 16).
unsigned word(std::uint32_t value) { return static_cast<unsigned>(value & 0xFFFFu); }

void print(const std::string& line) { recordlib::printNamesDiagnostic(line); }

}  // namespace

// The high half is dropped: 0x00010040 gives 0x40 + 8 = 72 bytes. The result is therefore at most
// 65535 + 8 = 65543.
std::uint32_t recordLength(std::uint32_t DataLen) { return (DataLen & 0xFFFFu) + recordlib::recordMarkerSize; }

// Success is judged by the shared status at the end, not by this call's own steps, so a code left
// from earlier also yields nullptr. The pointer leads to the one marker buffer, which the next
// marker read in full overwrites.
const RecordMarker* getRM(RecordStream& stream, const std::string& path, std::uint32_t offset) {
  const char* fn = "getRM()";
  if (!stream.seek(offset)) {
    reportInfoCode(fn, -25, -1, hexOffset(offset), decOffset(offset), path.c_str());
  } else {
    // Read into a local array first, so that the shared marker buffer changes only once all the
    // bytes have arrived.
    unsigned char bytes[recordlib::recordMarkerSize];
    std::size_t got = stream.read(bytes, sizeof bytes);
    if (stream.readError() || got < sizeof bytes) {
      // A marker cut short by the end of the file is as unread as one the
      // system failed to read: the buffer keeps no earlier marker's bytes
      // for the caller.
      reportInfoCode(fn, -27, static_cast<int>(got), hexOffset(offset), decOffset(offset), path.c_str());
    } else {
      markerBuffer = recordlib::decodeRecordMarker(bytes);
      const RecordMarker& m = markerBuffer;
      // Tests the same low 16 bits that recordLength uses, so 0x00010000 counts as zero.
      if ((m.DataLen & 0xFFFFu) == 0) {
        reportInfoCode(fn, -28, word(m.DataLen), word(m.DataLen >> 16), word(m.recordType), word(m.checkWord),
                       hexOffset(offset), decOffset(offset), path.c_str());
      } else if (recordlib::lookupRecordType(m.recordType) < 0) {
        reportInfoCode(fn, -29, word(m.recordType), word(m.DataLen), word(m.DataLen >> 16), word(m.recordType),
                       word(m.checkWord), hexOffset(offset), decOffset(offset), path.c_str());
      }
    }
    // Done after a failed read or check as well. getXX does not seek itself and relies on the
    // stream standing at the marker again.
    if (!stream.seek(offset))
      reportInfoCode(fn, -26, -1, hexOffset(offset), decOffset(offset), path.c_str());
  }
  return getInfoCode().code == 0 ? &markerBuffer : nullptr;
}

RecordView getXX(RecordStream& stream, const std::string& path, std::uint32_t& offset) {
  const char* fn = "getXX()";
  const RecordMarker* marker = getRM(stream, path, offset);
  if (marker == nullptr) return {};
  // `offset` is the caller's variable, so the start is kept apart for the messages and the final
  // sum.
  const std::uint32_t at = offset;
  const std::uint32_t length = recordLength(marker->DataLen);
  const unsigned type = marker->recordType;
  // Cannot be negative here, because getRM has already refused unknown types with -29.
  const int row = recordlib::lookupRecordType(marker->recordType);
  // A record must end inside the file and where the 32-bit running offset
  // can still reach; no memory is set aside for one that does not.
  if (static_cast<std::uint64_t>(at) + length > std::numeric_limits<std::uint32_t>::max() ||
      !stream.holds(at, length)) {
    // The sum above is taken in 64 bits: 72 bytes at 0xFFFFFFF0 would wrap to 0x38 in 32 bits and
    // seem to fit.
    reportInfoCode(fn, -18, type, hexOffset(at), decOffset(at), path.c_str());
    return {};
  }
  if (!recordlib::reserveRecordBuffer(row, length)) {
    reportInfoCode(fn, -17, type, hexOffset(at), decOffset(at), path.c_str());
    return {};
  }
  recordlib::RecordTypeRow& r = recordlib::recordTypeRow(row);
  // Starts at the marker, so field offsets in the returned view count from the marker's first
  // byte.
  std::size_t got = stream.read(r.buffer.data(), length);
  if (stream.readError() || got < length) {
    reportInfoCode(fn, -18, type, hexOffset(at), decOffset(at), path.c_str());
    return {};
  }
  // The length is at least 9, as a zero DataLen was refused, so a caller's loop moves forward with
  // each record it gets.
  offset = at + length;
  return RecordView(r.buffer.data(), length);
}

// ---------------------------------------------------------------------------
// names.dat.

int getERM(RecordStream& stream, const std::string& path, ExtendedRecordMarker& marker, std::uint32_t offset) {
  // The lambda holds only this edition's checks of the marker; reading it is left to recordlib.
  return recordlib::readExtendedMarker(stream, path, marker, offset, [&](const ExtendedRecordMarker& m) {
    // This edition shows the marker as five 16-bit words in file order and
    // takes the low half of DataLen as the length.
    const unsigned w[5] = {word(m.DataLen), word(m.DataLen >> 16), m.recordType, m.checkWord, m.kind};
    if (w[0] == 0) {
      print(platform::formatText(
          "\n getERM() ERROR : DataLen zero in extended record marker [%4.4x|%4.4x|%4.4x|%4.4x|%4.4x] at offset "
          "Hex=[%x] Dec=[%ld] in %s",
          0u, w[1], w[2], w[3], w[4], hexOffset(offset), decOffset(offset), path.c_str()));
      return false;
    }
    if (recordlib::lookupRecordType(m.recordType) < 0) {
      print(platform::formatText(
          "\n getERM() ERROR : Unknown record type %4.4x in record marker [%4.4x|%4.4x|%4.4x|%4.4x|%4.4x] at "
          "offset Hex=[%x] Dec=[%ld] in %s",
          w[2], w[0], w[1], w[2], w[3], w[4], hexOffset(offset), decOffset(offset), path.c_str()));
      return false;
    }
    return true;
  });
}

int getEXX(RecordStream& stream, const std::string& path, ExtendedRecordMarker& marker, std::uint32_t& offset,
           std::span<unsigned char> entry, std::size_t& entryLength) {
  const std::uint32_t at = offset;
  if (getERM(stream, path, marker, at) == 0) return 0;
  // The marker has 10 bytes but only 8 are added, because the 16-bit kind is counted within
  // DataLen.
  const std::uint32_t length = recordLength(marker.DataLen);
  std::size_t got = 0;
  if (!recordlib::readNamesEntry(stream, length, entry, got)) {
    print(platform::formatText("\n getEXX() ERROR [%d] Record type [%x] not read at offset Hex=[%x] Dec=[%ld] from %s",
                               static_cast<int>(got), unsigned{marker.recordType}, hexOffset(at), decOffset(at),
                               path.c_str()));
    return 0;
  }
  offset = at + length;
  entryLength = length;
  return 1;
}

// The marker is read twice: getERM tells the kind, which selects the buffer, and getEXX then reads
// the entry into it.
int getLongName(std::string& name, std::uint32_t namesOffset) {
  recordlib::NamesFile& n = recordlib::namesFile();
  name.clear();
  if (getERM(n.stream, n.path, n.marker, namesOffset) == 0) return longNameUnread;
  std::span<unsigned char> entry = n.entryBuffer(n.marker.kind);
  const std::size_t nameAt = recordlib::longNameOffsetOfKind(n.marker.kind);
  if (entry.empty()) return longNameUnread;
  // A throwaway copy that takes the advance made by getEXX.
  std::uint32_t at = namesOffset;
  std::size_t length = 0;
  if (getEXX(n.stream, n.path, n.marker, at, entry, length) == 0) return longNameUnread;
  // The name ends at its NUL, or at the entry's end when no NUL comes first.
  std::string longName =
      recordlib::fieldTextToEnd(RecordView(entry.data(), length), nameAt).value_or(std::string());
  if (longName.empty()) return longNameUnread;
  // The name was read but is not handed out, so displayName shows the short name instead.
  if (longName.find('~') != std::string::npos) return longNameTildeRefused;
  name = std::move(longName);
  return longNameCopied;
}

std::string displayName(std::string_view shortName, std::uint32_t namesOffset) {
  std::string name;
  // Testing for 0 first avoids a pointless read and the diagnostic line it could print.
  if (namesOffset != 0 && getLongName(name, namesOffset) == longNameCopied) return name;
  return std::string(shortName);
}

std::string blanksToUnderscores(std::string_view source) {
  std::string key;
  // "My Project" and "My_Project" give the same key, as do names that differ only after the 33rd
  // character. Letter case is kept.
  for (std::size_t i = 0; i < source.size() && i < 33 && source[i] != '\0'; ++i)
    key += source[i] == ' ' ? '_' : source[i];
  return key;
}

}  // namespace nameresolve

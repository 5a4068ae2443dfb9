/*
 * Finds an item's long name in names.dat and leaves the short name standing when none is usable.
 * getItemName calls getLongName, which reads the marker with getERM to learn the entry's kind,
 * picks that kind's buffer and name offset, then has getEXX read the whole entry. Marker and
 * buffers belong to the process's one NamesFile, so lookups overwrite each other's data.
 */
#include "recordlib/longnames.h"

#include <array>
#include <iostream>

#include "platform/text.h"
#include "recordlib/recordtypes.h"

namespace recordlib {

namespace {

void print(const std::string& line) { printNamesDiagnostic(line); }

unsigned hexOffset(std::uint32_t offset) { return offset; }
long decOffset(std::uint32_t offset) { return static_cast<long>(offset); }

}  // namespace

int getERM(RecordStream& stream, const std::string& path, ExtendedRecordMarker& marker,
           std::uint32_t offset) {
  return readExtendedMarker(stream, path, marker, offset, [&](const ExtendedRecordMarker& m) {
    if (m.DataLen == 0) {
      print(platform::formatText(
          "\n getERM() ERROR : DataLen zero in extended record marker [%8.8x|%4.4x|%4.4x|%4.4x] at offset "
          "Hex=[%x] Dec=[%ld] in %s",
          0u, static_cast<unsigned>(m.recordType), static_cast<unsigned>(m.checkWord), static_cast<unsigned>(m.kind),
          hexOffset(offset), decOffset(offset), path.c_str()));
      return false;
    }
    if (lookupRecordType(m.recordType) < 0) {
      print(platform::formatText(
          "\n getERM() ERROR : Unknown record type %4.4x in record marker [%8.8x|%4.4x|%4.4x|%4.4x] at "
          "offset Hex=[%x] Dec=[%ld] in %s",
          static_cast<unsigned>(m.recordType), static_cast<unsigned>(m.DataLen), static_cast<unsigned>(m.recordType),
          static_cast<unsigned>(m.checkWord), static_cast<unsigned>(m.kind), hexOffset(offset), decOffset(offset),
          path.c_str()));
      return false;
    }
    return true;
  });
}

int getEXX(RecordStream& stream, const std::string& path, ExtendedRecordMarker& marker,
           std::uint32_t& offset, std::span<unsigned char> entry, std::size_t& entryLength) {
  const std::uint32_t at = offset;
  if (getERM(stream, path, marker, at) == 0) return 0;
  // DataLen leaves out the marker's first 8 bytes: 100 means an entry of 108. The sum is 64-bit
  // because a DataLen near the 32-bit limit would otherwise wrap to a small length and pass the
  // buffer test.
  const std::uint64_t length = static_cast<std::uint64_t>(marker.DataLen) + 8;
  std::size_t got = 0;
  // getERM has put the stream back at `at`, so the marker's bytes are read again as the start of
  // the entry.
  if (!readNamesEntry(stream, length, entry, got)) {
    print(platform::formatText("\n getEXX() ERROR [%d] Record type [%x] not read at offset Hex=[%x] Dec=[%ld] from %s",
                               static_cast<int>(got), static_cast<unsigned>(marker.recordType), hexOffset(at),
                               decOffset(at), path.c_str()));
    return 0;
  }
  offset = static_cast<std::uint32_t>(at + length);
  entryLength = static_cast<std::size_t>(length);
  return 1;
}

int getLongName(std::string& name, std::uint32_t namesOffset, bool acceptTilde) {
  NamesFile& n = namesFile();
  if (!n.stream.isOpen()) return longNameNoNamesFile;
  if (getERM(n.stream, n.path, n.marker, namesOffset) == 0) return longNameMarkerUnread;

  std::span<unsigned char> entry = n.entryBuffer(n.marker.kind);
  std::size_t nameAt = longNameOffsetOfKind(n.marker.kind);
  if (entry.empty()) return longNameUnknownKind;
  // Kinds 1, 2 and 3 give -2, -3 and -4; the empty-buffer test has already turned other kinds
  // away.
  const int unread = longNameKind1Unread - (n.marker.kind - 1);
  std::uint32_t at = namesOffset;
  std::size_t length = 0;
  if (getEXX(n.stream, n.path, n.marker, at, entry, length) == 0) return unread;

  // The name ends at its NUL, or at the entry's end when no NUL comes first.
  std::string longName = fieldTextToEnd(RecordView(entry.data(), length), nameAt).value_or(std::string());
  if (longName.empty()) return longNameEmpty;
  if (acceptTilde || longName.find('~') == std::string::npos) {
    name = longName;
    return longNameCopied;
  }
  // `name` still holds the short name here. With acceptTilde false, a long name "~ab" passes for
  // the short name "x~1", but "a~b" is refused whatever the short name.
  if (longName.front() == '~' && name.find('~') != std::string::npos) {
    name = longName;
    return longNameCopied;
  }
  return longNameTildeRefused;
}

void getItemName(std::string& name, std::string_view shortName, std::uint32_t namesOffset, bool acceptTilde) {
  name.assign(shortName);
  // Runs after the assignment above because getLongName looks for '~' in the short name.
  if (namesOffset != 0 && getLongName(name, namesOffset, acceptTilde) != longNameCopied) name.assign(shortName);
}

}  // namespace recordlib

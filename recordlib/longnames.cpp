#include "recordlib/longnames.h"

#include <array>
#include <iostream>

#include "platform/text.h"
#include "recordlib/recordtypes.h"

namespace recordlib {

namespace {

struct NamesState {
  RecordStream stream;
  std::string path;
  ExtendedRecordMarker marker;
  std::array<unsigned char, longNameEntrySize1> entry1{};
  std::array<unsigned char, longNameEntrySize2> entry2{};
  std::array<unsigned char, longNameEntrySize3> entry3{};
  std::ostream* diagnostics = &std::cout;
};

NamesState& names() {
  static NamesState state;
  return state;
}

void print(const std::string& line) { *names().diagnostics << line; }

unsigned hexOffset(std::uint32_t offset) { return offset; }
long decOffset(std::uint32_t offset) { return static_cast<long>(offset); }

}  // namespace

bool openNamesDat(const std::string& path) {
  NamesState& n = names();
  n.path = path;
  return n.stream.open(path);
}

void closeNamesDat() { names().stream.close(); }

bool isNamesDatOpen() { return names().stream.isOpen(); }

std::ostream& setNamesDiagnosticStream(std::ostream& stream) {
  std::ostream* before = names().diagnostics;
  names().diagnostics = &stream;
  return *before;
}

int getERM(RecordStream& stream, const std::string& path, ExtendedRecordMarker& marker,
           std::uint32_t offset) {
  int result = 0;
  int bytesRead = 0;
  if (!stream.seek(offset)) {
    print(platform::formatText(
        "\ngetERM() ERROR [%d] Unable to position to record marker at offset Hex=[%x] Dec=[%ld] in %s", 0,
        hexOffset(offset), decOffset(offset), path.c_str()));
  } else {
    unsigned char bytes[extendedRecordMarkerSize];
    std::size_t got = stream.read(bytes, sizeof bytes);
    bytesRead = static_cast<int>(got);
    if (stream.readError() || got < sizeof bytes) {
      // A marker cut short by the end of the file is not read either.
      print(platform::formatText("\n getERM() ERROR Record marker not read at offset Hex=[%x] Dec=[%ld] from %s",
                                 hexOffset(offset), decOffset(offset), path.c_str()));
    } else {
      marker.DataLen = le32(bytes);
      marker.recordType = le16(bytes + 4);
      marker.checkWord = le16(bytes + 6);
      marker.kind = le16(bytes + 8);
      if (marker.DataLen == 0) {
        print(platform::formatText(
            "\n getERM() ERROR : DataLen zero in extended record marker [%8.8x|%4.4x|%4.4x|%4.4x] at offset "
            "Hex=[%x] Dec=[%ld] in %s",
            0u, static_cast<unsigned>(marker.recordType), static_cast<unsigned>(marker.checkWord),
            static_cast<unsigned>(marker.kind), hexOffset(offset), decOffset(offset), path.c_str()));
      } else if (lookupRecordType(marker.recordType) < 0) {
        print(platform::formatText(
            "\n getERM() ERROR : Unknown record type %4.4x in record marker [%8.8x|%4.4x|%4.4x|%4.4x] at "
            "offset Hex=[%x] Dec=[%ld] in %s",
            static_cast<unsigned>(marker.recordType), static_cast<unsigned>(marker.DataLen),
            static_cast<unsigned>(marker.recordType), static_cast<unsigned>(marker.checkWord),
            static_cast<unsigned>(marker.kind), hexOffset(offset), decOffset(offset), path.c_str()));
      } else {
        result = 1;
      }
    }
  }
  if (!stream.seek(offset)) {
    print(platform::formatText(
        "\n getERM() ERROR [%d] Unable to re-position to record marker at offset Hex=[%x] Dec=[%ld] in %s",
        bytesRead, hexOffset(offset), decOffset(offset), path.c_str()));
  }
  return result;
}

int getEXX(RecordStream& stream, const std::string& path, ExtendedRecordMarker& marker,
           std::uint32_t& offset, std::span<unsigned char> entry, std::size_t& entryLength) {
  const std::uint32_t at = offset;
  if (getERM(stream, path, marker, at) == 0) return 0;
  const std::uint64_t length = static_cast<std::uint64_t>(marker.DataLen) + 8;
  std::size_t got = 0;
  // An entry longer than the buffer of its kind is refused unread, like an
  // entry the file does not hold in full.
  if (length <= entry.size()) got = stream.read(entry.data(), static_cast<std::size_t>(length));
  if (length > entry.size() || stream.readError() || got < length) {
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
  NamesState& n = names();
  if (!n.stream.isOpen()) return longNameNoNamesFile;
  if (getERM(n.stream, n.path, n.marker, namesOffset) == 0) return longNameMarkerUnread;

  std::span<unsigned char> entry;
  std::size_t nameAt = 0;
  int unread = 0;
  switch (n.marker.kind) {
    case 1: entry = n.entry1; nameAt = 16; unread = longNameKind1Unread; break;
    case 2: entry = n.entry2; nameAt = 20; unread = longNameKind2Unread; break;
    case 3: entry = n.entry3; nameAt = 24; unread = longNameKind3Unread; break;
    default: return longNameUnknownKind;
  }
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
  if (longName.front() == '~' && name.find('~') != std::string::npos) {
    name = longName;
    return longNameCopied;
  }
  return longNameTildeRefused;
}

void getItemName(std::string& name, std::string_view shortName, std::uint32_t namesOffset, bool acceptTilde) {
  name.assign(shortName);
  if (namesOffset != 0 && getLongName(name, namesOffset, acceptTilde) != longNameCopied) name.assign(shortName);
}

}  // namespace recordlib

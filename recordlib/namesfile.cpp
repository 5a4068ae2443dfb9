#include "recordlib/namesfile.h"

#include <algorithm>
#include <iostream>

#include "platform/runstate.h"
#include "platform/text.h"
#include "recordlib/recordtypes.h"

namespace recordlib {

ExtendedRecordMarker decodeExtendedRecordMarker(const unsigned char* bytes) {
  ExtendedRecordMarker marker;
  marker.DataLen = le32(bytes);
  marker.recordType = le16(bytes + 4);
  marker.checkWord = le16(bytes + 6);
  marker.kind = le16(bytes + 8);
  return marker;
}

std::span<unsigned char> NamesFile::entryBuffer(std::uint16_t kind) {
  switch (kind) {
    case 1: return entry1;
    case 2: return entry2;
    case 3: return entry3;
    default: return {};
  }
}

std::size_t longNameOffsetOfKind(std::uint16_t kind) {
  switch (kind) {
    case 1: return 16;
    case 2: return 20;
    case 3: return 24;
    default: return 0;
  }
}

NamesFile& namesFile() {
  static NamesFile file;
  return file;
}

namespace {
// Every run opens its own names.dat and sends its diagnostics where it says.
const platform::PerRunState namesFileOfTheRun{platform::freshValueFor(&namesFile)};
}  // namespace

namespace {
// names.dat of the process, about to be opened as `path`.
NamesFile& prepareNamesDat(const std::string& path) {
  NamesFile& n = namesFile();
  n.path = path;
  // Each lookup jumps to one entry and reads its marker and then the entry:
  // one read the size of the largest entry serves both.
  n.stream.setFirstRead(std::max({longNameEntrySize1, longNameEntrySize2, longNameEntrySize3}));
  return n;
}
}  // namespace

bool openNamesDat(const std::string& path) { return prepareNamesDat(path).stream.open(path); }

bool openNamesDatBytes(std::string_view bytes, const std::string& path) {
  return prepareNamesDat(path).stream.openBytes(bytes, path);
}

void closeNamesDat() { namesFile().stream.close(); }

bool isNamesDatOpen() { return namesFile().stream.isOpen(); }

std::ostream& setNamesDiagnosticStream(std::ostream& stream) {
  NamesFile& n = namesFile();
  std::ostream* before = n.diagnostics != nullptr ? n.diagnostics : &std::cout;
  n.diagnostics = &stream;
  return *before;
}

void printNamesDiagnostic(const std::string& line) {
  NamesFile& n = namesFile();
  std::ostream& out = n.diagnostics != nullptr ? *n.diagnostics : std::cout;
  out << line << std::flush;
}

int readExtendedMarker(RecordStream& stream, const std::string& path, ExtendedRecordMarker& marker,
                       std::uint32_t offset, const std::function<bool(const ExtendedRecordMarker&)>& check) {
  const unsigned hex = offset;
  const long dec = static_cast<long>(offset);
  int result = 0;
  int bytesRead = 0;
  if (!stream.seek(offset)) {
    printNamesDiagnostic(platform::formatText(
        "\ngetERM() ERROR [%d] Unable to position to record marker at offset Hex=[%x] Dec=[%ld] in %s", 0, hex, dec,
        path.c_str()));
  } else {
    unsigned char bytes[extendedRecordMarkerSize];
    std::size_t got = stream.read(bytes, sizeof bytes);
    bytesRead = static_cast<int>(got);
    if (stream.readError() || got < sizeof bytes) {
      // A marker cut short by the end of the file is not read either.
      printNamesDiagnostic(platform::formatText(
          "\n getERM() ERROR Record marker not read at offset Hex=[%x] Dec=[%ld] from %s", hex, dec, path.c_str()));
    } else {
      marker = decodeExtendedRecordMarker(bytes);
      if (check(marker)) result = 1;
    }
  }
  if (!stream.seek(offset)) {
    printNamesDiagnostic(platform::formatText(
        "\n getERM() ERROR [%d] Unable to re-position to record marker at offset Hex=[%x] Dec=[%ld] in %s",
        bytesRead, hex, dec, path.c_str()));
  }
  return result;
}

bool readNamesEntry(RecordStream& stream, std::uint64_t length, std::span<unsigned char> entry, std::size_t& got) {
  got = 0;
  // An entry longer than its buffer is refused unread, like one the file
  // does not hold in full.
  if (length > entry.size()) return false;
  got = stream.read(entry.data(), static_cast<std::size_t>(length));
  return !stream.readError() && got == length;
}

}  // namespace recordlib

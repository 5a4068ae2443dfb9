// names.dat in memory, as both editions look long names up in it: every
// entry walked from the end of the header record, each looked up by its
// offset. A long name given back is the entry's own text, within the entry.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz/readers/fuzzsupport.h"
#include "nameresolve/olderreader.h"
#include "recordlib/longnames.h"
#include "recordlib/namesfile.h"

namespace {

// The name an entry at `offset` holds for `kind`, as far as the input shows
// it: the text from the kind's name offset to a NUL or the input's end.
bool nameIsInEntry(std::string_view file, std::uint32_t offset, std::size_t length, const std::string& name) {
  if (offset > file.size() || length > file.size() - offset) return false;
  return std::string_view(file.substr(offset, length)).find(name) != std::string_view::npos;
}

// Runs one read of an entry (a step of the walk or a lookup) and tells
// whether the planned fault left it untouched: it had struck before the read
// began, or has not struck yet. Every read seeks to its entry anew, so one
// the fault did not strike gives the entry at its offset, whatever an
// earlier read went through; one whose marker could not be re-positioned
// reads the entry from behind the marker.
template <typename Read>
bool untouchedRead(const fuzzreaders::PlannedFaults& faults, Read read) {
  const bool struckBefore = faults.anyFailed();
  read();
  return struckBefore || !faults.anyFailed();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzzreaders::TargetRun run(data, size);
  const fuzzreaders::PlannedFaults& faults = run.faults();
  const std::string_view file = run.input();
  std::ostringstream diagnostics;
  {
    recordlib::NamesDatScope scope(diagnostics);
    const std::string path = "fuzz/names.dat";
    fuzzreaders::require(recordlib::openNamesDatBytes(file, path) && recordlib::isNamesDatOpen(),
                         "bytes in memory did not open");
    recordlib::NamesFile& names = recordlib::namesFile();

    // The header record is stepped over by its own length, then the entries
    // follow one another.
    std::uint32_t offset = 0;
    if (file.size() >= 4) offset = 8 + (static_cast<std::uint32_t>(static_cast<unsigned char>(file[0])) |
                                        static_cast<std::uint32_t>(static_cast<unsigned char>(file[1])) << 8);
    for (std::size_t entries = 0; offset < file.size(); ++entries) {
      fuzzreaders::require(entries <= file.size() / recordlib::extendedRecordMarkerSize + 1,
                           "more entries than the file holds");
      const std::uint32_t at = offset;
      std::span<unsigned char> buffer = names.entryBuffer(3);
      std::size_t length = 0;
      recordlib::ExtendedRecordMarker marker;
      int stepped = 0;
      const bool clean = untouchedRead(
          faults, [&] { stepped = recordlib::getEXX(names.stream, path, marker, offset, buffer, length); });
      if (stepped == 0) {
        fuzzreaders::require(offset == at, "a failed entry moved the offset");
        break;
      }
      fuzzreaders::require(offset > at && length == offset - at, "an entry whose length is not the offset's step");
      // A marker whose re-positioning failed still counts, and the entry is
      // then read from behind it, as the readers always did: only an
      // untouched read must give the bytes at the entry's offset.
      fuzzreaders::require(!clean || fuzzreaders::holdsBytesAt(file, at, buffer.data(), length),
                           "an entry that is not the file's bytes at its offset");

      for (bool acceptTilde : {false, true}) {
        std::string name = "short~name";
        int result = 0;
        const bool untouched =
            untouchedRead(faults, [&] { result = recordlib::getLongName(name, at, acceptTilde); });
        if (result == recordlib::longNameCopied)
          fuzzreaders::require(!name.empty() && (!untouched || nameIsInEntry(file, at, length, name)),
                               "a long name not in its entry");
        else
          fuzzreaders::require(name == "short~name", "a failed lookup changed the name");
      }
      std::string older;
      int result = 0;
      const bool untouched = untouchedRead(faults, [&] { result = nameresolve::getLongName(older, at); });
      if (result == nameresolve::longNameCopied)
        fuzzreaders::require(
            (!untouched || nameIsInEntry(file, at, nameresolve::recordLength(marker.DataLen), older)) &&
                !older.empty() && older.find('~') == std::string::npos,
            "an older edition's long name not in its entry");
      else
        fuzzreaders::require(older.empty(), "a failed older lookup left a name");
      (void)nameresolve::displayName("short", at);
    }
    // A lookup anywhere, as a damaged record's offset asks for one.
    if (file.size() >= 4) {
      std::string name;
      const std::uint32_t anywhere = static_cast<std::uint32_t>(static_cast<unsigned char>(file[2])) |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(file[3])) << 8;
      recordlib::getItemName(name, "short", anywhere, false);
      (void)nameresolve::displayName("short", anywhere);
    }
  }
  fuzzreaders::require(!recordlib::isNamesDatOpen(), "names.dat left open");
  return 0;
}

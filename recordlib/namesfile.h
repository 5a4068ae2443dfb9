// The database's names.dat as both editions of the record reader use it:
// the process-wide open file, the extended marker of an entry, the three
// entry buffers (one per kind) and the reading of a whole entry. The rules
// of each edition (lengths, checks, diagnostic texts, the '~' rule) stay in
// its own getERM, getEXX and getLongName.
//
// An entry of names.dat is a 10-byte extended marker (a record marker and a
// 16-bit kind 1, 2 or 3) and its data; its long name is the NUL-terminated
// text at offset 16, 20 or 24 of the entry by kind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "recordlib/recordstream.h"

namespace recordlib {

struct ExtendedRecordMarker {
  std::uint32_t DataLen = 0;      // bytes that follow the first 8 of the marker
  std::uint16_t recordType = 0;
  std::uint16_t checkWord = 0;
  std::uint16_t kind = 0;         // 1, 2 or 3
};
inline constexpr std::size_t extendedRecordMarkerSize = 10;

ExtendedRecordMarker decodeExtendedRecordMarker(const unsigned char* bytes);

// The entry buffer of each kind holds at most this many bytes; a larger entry
// is refused as a failed read of its kind.
inline constexpr std::size_t longNameEntrySize1 = 272;
inline constexpr std::size_t longNameEntrySize2 = 280;
inline constexpr std::size_t longNameEntrySize3 = 280;

struct NamesFile {
  RecordStream stream;
  std::string path;
  ExtendedRecordMarker marker;
  std::array<unsigned char, longNameEntrySize1> entry1{};
  std::array<unsigned char, longNameEntrySize2> entry2{};
  std::array<unsigned char, longNameEntrySize3> entry3{};
  std::ostream* diagnostics = nullptr;   // std::cout when not set

  // The buffer of an entry kind; empty for a kind other than 1, 2 or 3.
  std::span<unsigned char> entryBuffer(std::uint16_t kind);
};
// Where the long name of an entry kind starts (16, 20, 24); 0 for another.
std::size_t longNameOffsetOfKind(std::uint16_t kind);

// The process's names.dat.
NamesFile& namesFile();

// Opens it for binary reading (false when it does not open); closes it.
bool openNamesDat(const std::string& path);
// The same for the content of names.dat in memory, under the name `path`:
// the bytes must stay alive until it is closed.
bool openNamesDatBytes(std::string_view bytes, const std::string& path);
void closeNamesDat();
bool isNamesDatOpen();

// Where the diagnostic lines of the names.dat readers go; std::cout until
// set. Returns the stream used before.
std::ostream& setNamesDiagnosticStream(std::ostream& stream);
// Writes one diagnostic line there, flushed.
void printNamesDiagnostic(const std::string& line);

// names.dat for the length of a program's use of it: its diagnostic lines
// go to the given stream; when the guard goes, however the run ends,
// names.dat is closed and the former diagnostic stream comes back.
class NamesDatScope {
 public:
  explicit NamesDatScope(std::ostream& diagnostics) : previous_(&setNamesDiagnosticStream(diagnostics)) {}
  ~NamesDatScope() {
    closeNamesDat();
    setNamesDiagnosticStream(*previous_);
  }
  NamesDatScope(const NamesDatScope&) = delete;
  NamesDatScope& operator=(const NamesDatScope&) = delete;

 private:
  std::ostream* previous_;
};

// The frame of both editions' getERM: positions the stream at `offset`,
// reads the 10-byte marker into `marker` and, when it was read in full,
// hands it to `check`, which prints the edition's own line for a marker it
// refuses and returns whether the marker is usable; then positions the
// stream at `offset` again. The positioning and reading failures print the
// lines both editions share. 1 when `check` accepted the marker, else 0.
int readExtendedMarker(RecordStream& stream, const std::string& path, ExtendedRecordMarker& marker,
                       std::uint32_t offset, const std::function<bool(const ExtendedRecordMarker&)>& check);

// Reads an entry of `length` bytes at the stream's position into `entry`:
// true when it fits `entry` and the file holds it whole. `got` is the number
// of bytes read (0 when the entry does not fit and nothing is read).
bool readNamesEntry(RecordStream& stream, std::uint64_t length, std::span<unsigned char> entry, std::size_t& got);

}  // namespace recordlib

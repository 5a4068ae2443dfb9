// The fields of the DH, JP and PF records of the log and data files, of the
// HU and UU records of the user file um.dat, and the checks a physical name
// or data-file letter read from a record must pass before it goes into a
// path.
//
// Every accessor takes a record as the reader delivered it (marker and data,
// offsets from the marker's first byte) and checks the record's own length:
// a record too short for the field gives nothing and the caller treats the
// record as unreadable. Texts are taken within their field's width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "recordlib/recordtypes.h"

namespace recordlib {

// ---------------------------------------------------------------------------
// Field offsets.

inline constexpr std::size_t logFileHeaderSize = 52;   // first record of a log file here

namespace dh {
inline constexpr std::size_t shortName = 14;           // 34 bytes
inline constexpr std::size_t shortNameWidth = 34;
inline constexpr std::size_t namesOffset = 48;         // u32
inline constexpr std::size_t dataFileLetter = 55;      // 1 byte, "a" or "b"
inline constexpr std::size_t pfSearchStop = 64;        // u32
inline constexpr std::size_t projectPath = 88;         // text to its NUL
inline constexpr std::size_t jpCount = 360;            // u16
}  // namespace dh

namespace jp {
inline constexpr std::size_t usType = 8;               // u16: 1 project, 2 file
inline constexpr std::size_t deletedFlag = 10;         // 16-bit
inline constexpr std::size_t shortName = 14;           // 34 bytes
inline constexpr std::size_t shortNameWidth = 34;
inline constexpr std::size_t namesOffset = 48;         // u32
inline constexpr std::size_t childPhysicalName = 54;   // 9 bytes: eight letters and a NUL
inline constexpr std::size_t physicalNameWidth = 9;
inline constexpr std::size_t minimumLength = 63;       // every field above
}  // namespace jp

namespace pf {
inline constexpr std::size_t parentPhysicalName = 12;  // 9 bytes
inline constexpr std::size_t physicalNameWidth = 9;
}  // namespace pf

inline constexpr std::uint16_t childTypeProject = 1;
inline constexpr std::uint16_t childTypeFile = 2;

// ---------------------------------------------------------------------------
// DH record: the data header, first record of every log file.

// The data-file letter as stored (not yet checked): the only DH field the
// main program reads.
std::optional<char> dhDataFileLetter(RecordView record);

// Every DH field the older edition reads.
struct DHRecord {
  std::string shortName;
  std::uint32_t namesOffset = 0;
  char dataFileLetter = 0;
  std::uint32_t pfSearchStopOffset = 0;
  std::string projectPath;
  std::uint16_t jpCount = 0;
};
// Nothing when the record is too short to hold the JP count.
std::optional<DHRecord> readDHRecord(RecordView record);

// ---------------------------------------------------------------------------
// JP record: one child entry of a project's data file.

struct JPRecord {
  std::uint16_t usType = 0;           // 1 project, 2 file, anything else unknown
  std::uint16_t deletedFlag = 0;      // raw 16-bit value at offset 10
  std::string shortName;              // within its 34 bytes
  std::uint32_t namesOffset = 0;      // 0: no long name
  std::string childPhysicalName;      // within its 9 bytes, not yet checked
};
// Nothing when the record is too short for the fields above.
std::optional<JPRecord> readJPRecord(RecordView record);

// The same fields with the texts viewed in the record's bytes, for a reader
// that keeps the record's bytes while it uses them (the inventory's walk,
// which reads every JP record of the database).
struct JPRecordView {
  std::uint16_t usType = 0;
  std::uint16_t deletedFlag = 0;
  std::string_view shortName;
  std::uint32_t namesOffset = 0;
  std::string_view childPhysicalName;
};
std::optional<JPRecordView> viewJPRecord(RecordView record);

// The main program's deleted test: bit 0 of the byte at offset 10 (a flag of
// 3 is deleted). Every reader of the flag that follows the main program's
// rule asks here, the inventory's walk too, which passes the raw flag.
inline bool isDeletedChild(std::uint16_t deletedFlag) { return (deletedFlag & 1u) != 0; }
bool isDeletedChild(const JPRecord& record);
// The older edition's deleted test: the 16-bit value at offset 10 equals 1.
bool isDeletedChildOlderEdition(const JPRecord& record);

// ---------------------------------------------------------------------------
// PF record: a project that holds a file, in the file's log file.

// The parent's physical name within its 9 bytes (empty when the record names
// no parent); nothing when the record is too short.
std::optional<std::string> readPFParentPhysicalName(RecordView record);

// ---------------------------------------------------------------------------
// um.dat: a 52-byte header, the HU record (the number of users), then one UU
// record per user, back to back. A UU record gives the user's logon name,
// read-only state and the offset in rights.dat of the first block of the
// user's chain of rights.

inline constexpr std::size_t userFileHeaderSize = 52;   // the HU record starts here

namespace hu {
inline constexpr std::size_t userCount = 8;              // u16
}  // namespace hu

namespace uu {
inline constexpr std::size_t logonName = 8;              // 34 bytes, NUL-terminated
inline constexpr std::size_t logonNameWidth = 34;
inline constexpr std::size_t state = 42;                 // signed 8-bit
inline constexpr std::size_t firstBlockOffset = 44;      // u32
inline constexpr std::size_t minimumLength = 48;
}  // namespace uu

// The user count of an HU record (marker included); nothing when the record
// is too short to hold it.
std::optional<std::uint16_t> huUserCount(RecordView record);

// The logon name of a UU record (marker included), within its field; nothing
// when the record is too short to hold the field.
std::optional<std::string> uuLogonName(RecordView record);

enum class UserState { Normal, ReadOnly, Unknown };

struct UURecord {
  std::string logonName;
  UserState state = UserState::Normal;
  std::uint32_t firstBlockOffset = 0;
};
// Every field of a UU record; nothing when it is too short for them.
std::optional<UURecord> readUURecord(RecordView record);

// ---------------------------------------------------------------------------
// Checks before a name read from a record goes into a path.

// Eight ASCII letters, nothing else. Letters of either case are accepted:
// paths are built from the lower-case form.
bool isValidPhysicalName(std::string_view name);
// "a" or "b" (either case).
bool isValidDataFileLetter(char letter);

}  // namespace recordlib

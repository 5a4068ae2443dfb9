// The database's user file um.dat and rights file rights.dat, as the rights
// programs read them in place (all integers little-endian).
//
// um.dat holds a 52-byte header, the HU record (the number of users) and one
// UU record per user, back to back; records are read with the older record
// reader. A UU record gives the user's logon name, read-only state and the
// offset in rights.dat of the first block of the user's rights chain.
//
// rights.dat holds the project-security flag at offset 12 (a valid file is
// at least 14 bytes long), the users' chains of 146-byte rights blocks and
// the 182-byte project records those blocks point to. A block holds up to 16
// entries (project record offset and rights bits) and either the last-block
// flag or the offset of the next block. Every decoder here works on bytes
// already read and checks their length; nothing in this file does I/O.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "recordlib/recordtypes.h"

namespace rights {

// ---------------------------------------------------------------------------
// um.dat

inline constexpr std::uint64_t kUmHeaderSize = 52;       // the HU record starts here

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

enum class UserState { Normal, ReadOnly, Unknown };

struct UURecord {
  std::string logonName;
  UserState state = UserState::Normal;
  std::uint32_t firstBlockOffset = 0;
};

// The user count of an HU record (marker included); nothing when the record
// is too short to hold it.
std::optional<std::uint16_t> huUserCount(recordlib::RecordView record);
// The fields of a UU record (marker included); nothing when it is too short.
// The logon name is taken within its field.
std::optional<UURecord> readUURecord(recordlib::RecordView record);

// ---------------------------------------------------------------------------
// rights.dat

inline constexpr std::uint64_t kProjectSecurityFlagOffset = 12;
inline constexpr std::uint64_t kMinimumRightsFileSize = 14;   // the flag and the byte after it
inline constexpr std::uint8_t kSecurityDisabled = 0;
inline constexpr std::uint8_t kSecurityEnabled = 1;

inline constexpr std::size_t kUserRightsBlockSize = 146;
inline constexpr int kEntriesPerBlock = 16;
inline constexpr std::size_t kRightsProjectRecordSize = 182;

namespace block {
inline constexpr std::size_t entryCount = 0;             // signed 8-bit
inline constexpr std::size_t lastBlockFlag = 1;          // 1: the chain ends here
inline constexpr std::size_t firstEntry = 12;            // entries of 8 bytes
inline constexpr std::size_t entrySize = 8;
inline constexpr std::size_t nextBlockOffset = 140;      // u32
}  // namespace block

namespace project {
inline constexpr std::size_t number = 8;                 // u32: the project's physical number
}  // namespace project

// Rights bits of an entry.
inline constexpr std::uint16_t kRightRead = 1;
inline constexpr std::uint16_t kRightCheckIn = 2;
inline constexpr std::uint16_t kRightAdd = 4;
inline constexpr std::uint16_t kRightDestroy = 8;

struct UserRightsEntry {
  std::uint32_t projectRecordOffset = 0;
  std::uint16_t rights = 0;
};

// One block of a user's chain, decoded. entryCount is the stored count: 0 and
// -1 mean no entries, 1 to 16 that many; any other value is damage.
struct UserRightsBlock {
  int entryCount = 0;
  bool lastBlock = true;
  std::uint32_t nextBlockOffset = 0;
  std::array<UserRightsEntry, kEntriesPerBlock> entries{};

  bool countIsSound() const { return entryCount >= -1 && entryCount <= kEntriesPerBlock; }
  // The entries in use (0 for a count of 0 or -1).
  int usedEntries() const { return entryCount > 0 ? entryCount : 0; }
};

// Decodes a whole block; nothing when fewer than kUserRightsBlockSize bytes.
std::optional<UserRightsBlock> readUserRightsBlock(recordlib::RecordView bytes);

// The project number of a project record; nothing when fewer than
// kRightsProjectRecordSize bytes.
std::optional<std::uint32_t> readProjectNumber(recordlib::RecordView bytes);

}  // namespace rights

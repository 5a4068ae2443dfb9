// The database's rights file rights.dat, as the rights programs read it in
// place (all integers little-endian), and the names they know the records of
// the user file um.dat by.
//
// um.dat's records are decoded in recordlib (recordlayouts.h): a 52-byte
// header, the HU record (the number of users) and one UU record per user,
// read with the older record reader. A UU record gives the offset in
// rights.dat of the first block of the user's rights chain.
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

#include "recordlib/recordlayouts.h"
#include "recordlib/recordtypes.h"

namespace rights {

// ---------------------------------------------------------------------------
// um.dat: the names the rights programs know its header and records by;
// recordlib decodes them.

inline constexpr std::uint64_t kUmHeaderSize = recordlib::userFileHeaderSize;
using recordlib::huUserCount;
using recordlib::readUURecord;
using recordlib::UURecord;
using recordlib::UserState;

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

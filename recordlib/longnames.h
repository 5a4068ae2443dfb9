// Long names of projects and files from the database's names.dat.
//
// A DH or JP record holds a 34-byte short name and, for a longer name, the
// offset of the item's entry in names.dat: a 10-byte extended marker (a
// record marker and a 16-bit kind 1, 2 or 3) and its data, DataLen + 8 bytes
// in all. The long name is the NUL-terminated text at offset 16, 20 or 24 of
// the entry by kind (it ends at the entry's end when no NUL comes first).
//
// These readers do not use the info-code status: getERM and getEXX print
// their own diagnostic lines on the diagnostic stream of names.dat
// (recordlib/namesfile.h) and return 1 or 0; getLongName returns a result
// code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "recordlib/namesfile.h"
#include "recordlib/recordstream.h"

namespace recordlib {

// Results of getLongName.
inline constexpr int longNameCopied = 0;
inline constexpr int longNameMarkerUnread = -1;
inline constexpr int longNameKind1Unread = -2;
inline constexpr int longNameKind2Unread = -3;
inline constexpr int longNameKind3Unread = -4;
inline constexpr int longNameUnknownKind = -5;
inline constexpr int longNameTildeRefused = -6;
inline constexpr int longNameEmpty = -7;
inline constexpr int longNameNoNamesFile = -8;

// `name` gets the short name, then the long name when `namesOffset` is not 0
// and getLongName copies one.
void getItemName(std::string& name, std::string_view shortName, std::uint32_t namesOffset,
                 bool acceptTilde);

// Reads the entry at `namesOffset` and copies its long name into `name`,
// which holds the short name on entry (the '~' rule consults it). Every
// result but 0 leaves `name` as it was.
int getLongName(std::string& name, std::uint32_t namesOffset, bool acceptTilde);

// Reads and checks the 10-byte marker at `offset` (DataLen not 0, type in the
// RecordTypeTable; the kind is not checked here). Leaves the stream at the
// offset. 1 good, 0 not (with its line printed).
int getERM(RecordStream& stream, const std::string& path, ExtendedRecordMarker& marker,
           std::uint32_t offset);

// getERM, then the whole entry (DataLen + 8 bytes from the marker's first
// byte) into `entry`, and `offset` advanced past it. An entry that does not
// fit `entry`, or that the file does not hold in full, is not read (0, with
// its line printed). On success `entryLength` is the entry's length.
int getEXX(RecordStream& stream, const std::string& path, ExtendedRecordMarker& marker,
           std::uint32_t& offset, std::span<unsigned char> entry, std::size_t& entryLength);

}  // namespace recordlib

// The name-resolution programs' reader of the database's record files and
// of names.dat (the older edition of the record reader).
//
// It reads log files, data files and um.dat record by record at a running
// offset that the caller owns, into the shared per-type read buffers of
// recordlib/recordtypes.h. Unlike the main program's reader it takes only
// the low 16 bits of a record's DataLen (recordLength), knows no truncated
// lengths, and reports through its own info-code status
// (nameresolve/olderinfocode.h): getRM and getXX return nothing while the
// status code is not 0, and never clear it.
//
// Every marker and record must be read in full: one that the file does not
// hold to its end is a failed read, never the bytes of an earlier one.
//
// The names.dat lookups (getERM, getEXX, getLongName) print their own
// diagnostic lines and leave the status alone; each entry kind's name is
// read within the entry's own length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "recordlib/namesfile.h"
#include "recordlib/recordstream.h"
#include "recordlib/recordtypes.h"

namespace nameresolve {

using recordlib::RecordMarker;
using recordlib::RecordStream;
using recordlib::RecordView;

// The bytes a record takes in its file, marker included: the low 16 bits of
// its DataLen, and 8. The one place this edition's length rule lives.
std::uint32_t recordLength(std::uint32_t DataLen);

// The marker at `offset`, checked: positioning (-25), a marker not read in
// full (-27), a zero 16-bit length (-28), an unknown type (-29),
// re-positioning (-26). Returns the reader's marker buffer when the status
// code is 0 afterwards, else nullptr. `path` serves the messages only.
const RecordMarker* getRM(RecordStream& stream, const std::string& path, std::uint32_t offset);

// The record at `offset` (marker and data) in its type's buffer, and the
// offset advanced past it; an empty view on failure (-17 no memory, -18 not
// read in full, also when it would run past the end of the file), the offset
// then unchanged. The view stays valid until the next read of the same type.
RecordView getXX(RecordStream& stream, const std::string& path, std::uint32_t& offset);

// ---------------------------------------------------------------------------
// names.dat.

// Results of getLongName.
inline constexpr int longNameCopied = 0;
inline constexpr int longNameTildeRefused = -6;
inline constexpr int longNameUnread = -7;

// The names.dat that getLongName reads is the process's one of
// recordlib/namesfile.h, opened by the command before any lookup; getERM and
// getEXX print their lines on its diagnostic stream.
using recordlib::closeNamesDat;
using recordlib::ExtendedRecordMarker;
using recordlib::openNamesDat;
using recordlib::setNamesDiagnosticStream;

// Reads and checks the 10-byte marker at `offset` (read in full, 16-bit
// DataLen not 0, type in the RecordTypeTable). 1 usable, 0 not (its line
// printed).
int getERM(RecordStream& stream, const std::string& path, ExtendedRecordMarker& marker, std::uint32_t offset);

// getERM, then the whole entry (16-bit DataLen + 8 bytes) into `entry`, and
// `offset` advanced past it; `entryLength` its length. 1 or 0 (an entry
// longer than `entry` or cut short by the end of the file is not read).
int getEXX(RecordStream& stream, const std::string& path, ExtendedRecordMarker& marker, std::uint32_t& offset,
           std::span<unsigned char> entry, std::size_t& entryLength);

// The long name of the entry at `namesOffset` into `name` (emptied first):
// 0 copied, -6 the name holds a "~" (`name` stays empty), -7 no name (the
// entry could not be read, its kind is not 1, 2 or 3, or its name is empty).
int getLongName(std::string& name, std::uint32_t namesOffset);

// An item's display name: its long name when `namesOffset` is not 0 and
// getLongName copies one, else its short name.
std::string displayName(std::string_view shortName, std::uint32_t namesOffset);

// The match key of a name: its first 33 characters (up to a NUL) with every
// blank turned into "_".
std::string blanksToUnderscores(std::string_view source);

}  // namespace nameresolve

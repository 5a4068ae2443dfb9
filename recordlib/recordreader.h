// The main program's reader of the database's log files and data files.
//
// A log file starts with a 52-byte header (checked by getLogFileHeaderInfo);
// records follow from offset 52, in a data file from offset 0. Each record is
// an 8-byte marker and DataLen bytes. getRM reads and checks the marker at
// the caller's running offset; getXX reads the whole record into its type's
// buffer (recordtypes.h) and advances the offset. When a marker of unknown
// type stands exactly where the stream's last good record ended, within the
// first 64 KiB of the file, that record's DataLen is taken to have lost a
// multiple of 65536 and probeForRM looks for the next good marker in 64 KiB
// steps (warning -33). Failures go into the info-code status (infocode.h);
// the reader prints nothing and closes no stream.
#pragma once

#include <cstdint>
#include <string>

#include "recordlib/infocode.h"
#include "recordlib/recordlayouts.h"
#include "recordlib/recordstream.h"
#include "recordlib/recordtypes.h"

namespace recordlib {

// The header's text, compared with its NUL (21 bytes).
inline constexpr char logFileHeaderText[] = "RecordFile@VaultData";
inline constexpr std::uint16_t logFileTypeProject = 1;
inline constexpr std::uint16_t logFileTypeFile = 2;

struct LogFileHeader {
  unsigned char bytes[logFileHeaderSize] = {};
  std::uint16_t fileType() const { return le16(bytes + 32); }
};

// Opens `path` for binary reading into `stream` (LastMarker cleared). On
// failure sets -10 ("openSSLogFile() ERROR : ", path as argument); on success
// returns the status unchanged (not reset).
InfoCodeStatus& openSSLogFile(const std::string& path, RecordStream& stream);
// The same for the file `name` of a held directory, `path` its full path.
InfoCodeStatus& openSSLogFile(const platform::Directory& directory, std::string_view name, const std::string& path,
                              RecordStream& stream);

// Reads and checks the header: -19/-23 positioning, -20 header not read
// (also a header shorter than 52 bytes), -21 wrong text, -22 file type not 1
// or 2 (-22 wins when both are wrong). The stream is left at offset 0.
InfoCodeStatus& getLogFileHeaderInfo(RecordStream& stream, const std::string& path,
                                     LogFileHeader& header);

// The marker at `offset`, or nullptr. A marker is returned only when the
// status code is 0 or -33 afterwards (a code left standing from before makes
// it nullptr too); the stream then stands at the marker's first byte and the
// offset may have been moved forward by the search. nullptr with code -28 is
// the end of the records (fewer than 8 bytes left).
const RecordMarker* getRM(RecordStream& stream, const std::string& path, std::uint32_t& offset);

// The whole record at `offset` (marker and data) in its type's buffer, and
// the offset advanced past it; an empty view on failure, with -28 at the end
// of the records. The view stays valid until the next read of the same type.
// A record that runs past the end of the file, or whose end the 32-bit offset
// cannot reach, is not read (-18).
RecordView getXX(RecordStream& stream, const std::string& path, std::uint32_t& offset);

// LastMarker of the stream.
void rememberLastMarker(RecordStream& stream, const RecordMarker& marker, std::uint32_t offset);
LastMarker getLastMarker(const RecordStream& stream);
// True when `offset` is where the stream's last good record ends.
bool followsLastRecord(const RecordStream& stream, std::uint32_t offset);
// True when the offset is 65536 or more.
bool isBeyondProbeWindow(std::uint32_t offset);

// The forward search behind a truncated record length (see above): the
// marker found, with `offset` moved to it and -33 set, or nullptr (no search
// beyond the first 64 KiB, none when the file's size cannot be read, none
// found before the end of the file).
const RecordMarker* probeForRM(RecordStream& stream, const std::string& path, std::uint32_t& offset);

// The size of the file at `path`, opened read-only for the query and closed
// again; -1 when it does not open or its size cannot be read.
std::int64_t getFileSizeByPath(const std::string& path);

}  // namespace recordlib

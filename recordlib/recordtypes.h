// The record types of the database's record files and the decoding of their
// fields.
//
// Both editions of the record reader (the main program's and the older one
// of the name-resolution programs) link this small library: it holds the
// RecordTypeTable with one reusable read buffer per type, the lookup of a
// marker's type letters, and the little-endian field decoding that every
// record layout goes through. Field decoding is bounds-checked against the
// record's own length, never against the buffer that happens to hold it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace recordlib {

// One record as read: its 8-byte marker followed by its data. Field offsets
// count from the marker's first byte. An empty view stands for "no record".
using RecordView = std::span<const unsigned char>;

// ---------------------------------------------------------------------------
// Little-endian field decoding.

// Raw decoding of bytes the caller has already checked are there.
std::uint16_t le16(const unsigned char* bytes);
std::uint32_t le32(const unsigned char* bytes);
// A NUL-terminated text field of `width` bytes: its bytes up to the NUL, or
// all of them when no NUL stands inside the field.
inline std::string_view textWithin(const unsigned char* bytes, std::size_t width) {
  const void* nul = std::memchr(bytes, '\0', width);
  const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - bytes) : width;
  return std::string_view(reinterpret_cast<const char*>(bytes), length);
}

// Checked decoding: nothing when the field does not lie wholly inside the
// record.
std::optional<std::uint8_t> fieldU8(RecordView record, std::size_t offset);
std::optional<std::uint16_t> fieldU16(RecordView record, std::size_t offset);
std::optional<std::uint32_t> fieldU32(RecordView record, std::size_t offset);

// A NUL-terminated text field of `width` bytes: the text up to its NUL, or
// all `width` bytes when no NUL stands inside the field. Nothing when the
// field does not lie wholly inside the record.
std::optional<std::string> fieldText(RecordView record, std::size_t offset, std::size_t width);
// The same text viewed in the record's bytes, for a reader that keeps them
// while it uses the text.
std::optional<std::string_view> fieldTextView(RecordView record, std::size_t offset, std::size_t width);

// A NUL-terminated text that runs from `offset` to its NUL or to the end of
// the record, whichever comes first. Nothing when offset lies beyond the
// record's end.
std::optional<std::string> fieldTextToEnd(RecordView record, std::size_t offset);

// ---------------------------------------------------------------------------
// The RecordTypeTable.

// The twelve record types a marker may name, in table order: HU, UU, DH, EL,
// MC, CF, JP, PF, FD, BF, HN, SN (rows 0 to 11).
inline constexpr int recordTypeCount = 12;

// A type as it stands in a marker: the two letters in file order read as one
// little-endian 16-bit value (the bytes "J","P" give 0x504a).
constexpr std::uint16_t recordTypeOf(char first, char second) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(first) |
                                    (static_cast<unsigned char>(second) << 8));
}

struct RecordTypeRow {
  std::uint16_t recordType = 0;
  char typeName[6] = {};                 // the two letters, NUL-terminated
  std::vector<unsigned char> buffer;     // the type's read buffer; only grows
  std::uint32_t capacity = 0;            // bytes of the buffer; 0 until first read
};

// Writes "??" into `name`, then scans the table in order; on a match copies
// the row's type name and returns the row number, else returns -1 with "??"
// left in `name`.
int lookupRecordType(std::string& name, std::uint16_t recordType);
// The same without the name.
int lookupRecordType(std::uint16_t recordType);

// The table row (0 to 11) with its read buffer. The buffer of a row is shared
// by every read of that type in the process and stays valid until the next
// read of the same type.
RecordTypeRow& recordTypeRow(int row);

// Makes the row's buffer hold at least `length` bytes: when it is smaller,
// it is replaced by a buffer of exactly `length` zero bytes (capacity
// follows); a buffer large enough is kept as it is, earlier bytes and all.
// False when the memory cannot be had; the row then keeps its old buffer.
bool reserveRecordBuffer(int row, std::uint32_t length);

}  // namespace recordlib

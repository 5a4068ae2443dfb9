/*
 * Decodes fields out of raw record bytes and keeps the process-wide table of record types, each
 * with its own read buffer. The checked field functions test the field against the record's length
 * before they touch a byte; le16 and le32 leave that to their caller. For a read, a marker's type
 * is looked up to get a row number, reserveRecordBuffer makes room in that row, and the record is
 * read into its buffer.
 */
#include "recordlib/recordtypes.h"

#include <array>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/littleendian.h"

namespace recordlib {

std::uint16_t le16(const unsigned char* bytes) { return platform::getU16(bytes); }

std::uint32_t le32(const unsigned char* bytes) { return platform::getU32(bytes); }

namespace {

// The width is compared with what remains after the offset, because offset + width could wrap. In
// a 10-byte record, offset 8 admits width 2 but not 4.
bool fits(RecordView record, std::size_t offset, std::size_t width) {
  return offset <= record.size() && width <= record.size() - offset;
}

struct TypeLetters {
  char first;
  char second;
};

// The position here becomes the row number: J, P at index 6 is row 6.
constexpr std::array<TypeLetters, recordTypeCount> typeLetters = {{
    {'H', 'U'}, {'U', 'U'}, {'D', 'H'}, {'E', 'L'}, {'M', 'C'}, {'C', 'F'},
    {'J', 'P'}, {'P', 'F'}, {'F', 'D'}, {'B', 'F'}, {'H', 'N'}, {'S', 'N'},
}};

std::array<RecordTypeRow, recordTypeCount>& table() {
  static std::array<RecordTypeRow, recordTypeCount> rows = [] {
    std::array<RecordTypeRow, recordTypeCount> made;
    for (int i = 0; i < recordTypeCount; ++i) {
      made[i].recordType = recordTypeOf(typeLetters[i].first, typeLetters[i].second);
      made[i].typeName[0] = typeLetters[i].first;
      made[i].typeName[1] = typeLetters[i].second;
    }
    return made;
  }();
  return rows;
}

}  // namespace

std::optional<std::uint8_t> fieldU8(RecordView record, std::size_t offset) {
  if (!fits(record, offset, 1)) return std::nullopt;
  return record[offset];
}

std::optional<std::uint16_t> fieldU16(RecordView record, std::size_t offset) {
  if (!fits(record, offset, 2)) return std::nullopt;
  return le16(record.data() + offset);
}

std::optional<std::uint32_t> fieldU32(RecordView record, std::size_t offset) {
  if (!fits(record, offset, 4)) return std::nullopt;
  return le32(record.data() + offset);
}

std::optional<std::string> fieldText(RecordView record, std::size_t offset, std::size_t width) {
  const std::optional<std::string_view> text = fieldTextView(record, offset, width);
  if (!text) return std::nullopt;
  return std::string(*text);
}

std::optional<std::string_view> fieldTextView(RecordView record, std::size_t offset, std::size_t width) {
  if (!fits(record, offset, width)) return std::nullopt;
  return textWithin(record.data() + offset, width);
}

// An offset equal to the record's size gives an empty text, not nullopt.
std::optional<std::string> fieldTextToEnd(RecordView record, std::size_t offset) {
  if (offset > record.size()) return std::nullopt;
  return std::string(textWithin(record.data() + offset, record.size() - offset));
}

int lookupRecordType(std::string& name, std::uint16_t recordType) {
  name = "??";
  int row = lookupRecordType(recordType);
  if (row >= 0) name = table()[static_cast<std::size_t>(row)].typeName;
  return row;
}

int lookupRecordType(std::uint16_t recordType) {
  const auto& rows = table();
  for (int i = 0; i < recordTypeCount; ++i)
    if (rows[static_cast<std::size_t>(i)].recordType == recordType) return i;
  return -1;
}

// A failed lookup's -1 turns into a huge index here, so at() throws std::out_of_range.
RecordTypeRow& recordTypeRow(int row) { return table().at(static_cast<std::size_t>(row)); }

bool reserveRecordBuffer(int row, std::uint32_t length) {
  RecordTypeRow& r = recordTypeRow(row);
  if (!r.buffer.empty() && r.capacity >= length) return true;
  try {
    // Built aside, so a failed allocation leaves the old buffer and capacity as they were. Once it
    // is moved in, views of the old buffer are dead.
    std::vector<unsigned char> grown(length, 0);
    r.buffer = std::move(grown);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  r.capacity = length;
  return true;
}

}  // namespace recordlib

/*
 * Decodes DH, JP, PF, HU and UU records from fixed offsets that count from the marker's first
 * byte. Nothing is kept between calls, and a record too short for its fields gives an empty
 * optional, not a partial result. Physical names and data-file letters come out as stored; the two
 * isValid functions judge them separately.
 */
#include "recordlib/recordlayouts.h"

#include "platform/littleendian.h"

namespace recordlib {

std::optional<char> dhDataFileLetter(RecordView record) {
  auto letter = fieldU8(record, dh::dataFileLetter);
  if (!letter) return std::nullopt;
  return static_cast<char>(*letter);
}

std::optional<DHRecord> readDHRecord(RecordView record) {
  auto shortName = fieldText(record, dh::shortName, dh::shortNameWidth);
  auto namesOffset = fieldU32(record, dh::namesOffset);
  auto letter = fieldU8(record, dh::dataFileLetter);
  auto stop = fieldU32(record, dh::pfSearchStop);
  auto jpCount = fieldU16(record, dh::jpCount);
  // The project path runs from its offset to its NUL, and lies before the
  // JP count.
  auto path = fieldText(record, dh::projectPath, dh::jpCount - dh::projectPath);
  // One missing field voids the whole record. The JP count lies last, at 360 with 2 bytes, so a DH
  // record needs at least 362.
  if (!shortName || !namesOffset || !letter || !stop || !jpCount || !path) return std::nullopt;
  DHRecord out;
  out.shortName = std::move(*shortName);
  out.namesOffset = *namesOffset;
  out.dataFileLetter = static_cast<char>(*letter);
  out.pfSearchStopOffset = *stop;
  out.projectPath = std::move(*path);
  out.jpCount = *jpCount;
  return out;
}

std::optional<JPRecord> readJPRecord(RecordView record) {
  const std::optional<JPRecordView> view = viewJPRecord(record);
  if (!view) return std::nullopt;
  // Copies the viewed texts, so the result outlives the record's bytes.
  return JPRecord{view->usType, view->deletedFlag, std::string(view->shortName), view->namesOffset,
                  std::string(view->childPhysicalName)};
}

std::optional<JPRecordView> viewJPRecord(RecordView record) {
  // The walk reads every JP record of the database through here: the one
  // length check covers every field, which is then read unchecked.
  if (record.size() < jp::minimumLength) return std::nullopt;
  // The last field ends at 54 + 9 = 63, which is the minimum length just checked.
  const unsigned char* p = record.data();
  return JPRecordView{platform::getU16(p + jp::usType), platform::getU16(p + jp::deletedFlag),
                      textWithin(p + jp::shortName, jp::shortNameWidth), platform::getU32(p + jp::namesOffset),
                      textWithin(p + jp::childPhysicalName, jp::physicalNameWidth)};
}

bool isDeletedChild(const JPRecord& record) { return isDeletedChild(record.deletedFlag); }

// A flag of 3 is not deleted here, though isDeletedChild says it is.
bool isDeletedChildOlderEdition(const JPRecord& record) { return record.deletedFlag == 1; }

std::optional<std::string> readPFParentPhysicalName(RecordView record) {
  return fieldText(record, pf::parentPhysicalName, pf::physicalNameWidth);
}

std::optional<std::uint16_t> huUserCount(RecordView record) { return fieldU16(record, hu::userCount); }

std::optional<std::string> uuLogonName(RecordView record) {
  return fieldText(record, uu::logonName, uu::logonNameWidth);
}

std::optional<UURecord> readUURecord(RecordView record) {
  if (record.size() < uu::minimumLength) return std::nullopt;
  UURecord user;
  // The dereferences here rely on the length check: the last field ends at 44 + 4 = 48.
  user.logonName = *uuLogonName(record);
  // The byte is taken as signed, so 0xFF becomes -1 and, like 2, ends as Unknown.
  const auto state = static_cast<std::int8_t>(*fieldU8(record, uu::state));
  user.state = state == 0 ? UserState::Normal : state == 1 ? UserState::ReadOnly : UserState::Unknown;
  user.firstBlockOffset = *fieldU32(record, uu::firstBlockOffset);
  return user;
}

bool isValidPhysicalName(std::string_view name) {
  // The field is 9 bytes wide with its NUL, so a full name is 8 characters; an empty one fails
  // here.
  if (name.size() != 8) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

bool isValidDataFileLetter(char letter) {
  return letter == 'a' || letter == 'b' || letter == 'A' || letter == 'B';
}

}  // namespace recordlib

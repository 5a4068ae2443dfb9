#include "recordlib/recordlayouts.h"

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
  if (record.size() < jp::minimumLength) return std::nullopt;
  JPRecord out;
  out.usType = *fieldU16(record, jp::usType);
  out.deletedFlag = *fieldU16(record, jp::deletedFlag);
  out.shortName = *fieldText(record, jp::shortName, jp::shortNameWidth);
  out.namesOffset = *fieldU32(record, jp::namesOffset);
  out.childPhysicalName = *fieldText(record, jp::childPhysicalName, jp::physicalNameWidth);
  return out;
}

bool isDeletedChild(const JPRecord& record) { return isDeletedChild(record.deletedFlag); }

bool isDeletedChildOlderEdition(const JPRecord& record) { return record.deletedFlag == 1; }

std::optional<std::string> readPFParentPhysicalName(RecordView record) {
  return fieldText(record, pf::parentPhysicalName, pf::physicalNameWidth);
}

bool isValidPhysicalName(std::string_view name) {
  if (name.size() != 8) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

bool isValidDataFileLetter(char letter) {
  return letter == 'a' || letter == 'b' || letter == 'A' || letter == 'B';
}

}  // namespace recordlib

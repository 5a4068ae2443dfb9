#include "rights/rightsfile.h"

namespace rights {

using recordlib::fieldU16;
using recordlib::fieldU32;
using recordlib::fieldU8;

std::optional<std::uint16_t> huUserCount(recordlib::RecordView record) { return fieldU16(record, hu::userCount); }

std::optional<UURecord> readUURecord(recordlib::RecordView record) {
  if (record.size() < uu::minimumLength) return std::nullopt;
  UURecord user;
  user.logonName = recordlib::fieldText(record, uu::logonName, uu::logonNameWidth).value_or("");
  const auto state = static_cast<std::int8_t>(*fieldU8(record, uu::state));
  user.state = state == 0 ? UserState::Normal : state == 1 ? UserState::ReadOnly : UserState::Unknown;
  user.firstBlockOffset = *fieldU32(record, uu::firstBlockOffset);
  return user;
}

std::optional<UserRightsBlock> readUserRightsBlock(recordlib::RecordView bytes) {
  if (bytes.size() < kUserRightsBlockSize) return std::nullopt;
  UserRightsBlock b;
  b.entryCount = static_cast<std::int8_t>(*fieldU8(bytes, block::entryCount));
  b.lastBlock = *fieldU8(bytes, block::lastBlockFlag) == 1;
  b.nextBlockOffset = *fieldU32(bytes, block::nextBlockOffset);
  for (std::size_t i = 0; i < b.entries.size(); ++i) {
    const std::size_t at = block::firstEntry + block::entrySize * i;
    b.entries[i].projectRecordOffset = *fieldU32(bytes, at);
    b.entries[i].rights = *fieldU16(bytes, at + 4);
  }
  return b;
}

std::optional<std::uint32_t> readProjectNumber(recordlib::RecordView bytes) {
  if (bytes.size() < kRightsProjectRecordSize) return std::nullopt;
  return fieldU32(bytes, project::number);
}

}  // namespace rights

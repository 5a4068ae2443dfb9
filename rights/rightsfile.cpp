/*
 * Decodes raw rights.dat bytes, checking the length first so that the field reads after it can be
 * dereferenced.
 */
#include "rights/rightsfile.h"

namespace rights {

using recordlib::fieldU16;
using recordlib::fieldU32;
using recordlib::fieldU8;

std::optional<UserRightsBlock> readUserRightsBlock(recordlib::RecordView bytes) {
  if (bytes.size() < kUserRightsBlockSize) return std::nullopt;
  UserRightsBlock b;
  // The cast restores the sign: 0xFF becomes -1 (no entries), 0xFE becomes -2, which
  // countIsSound() refuses.
  b.entryCount = static_cast<std::int8_t>(*fieldU8(bytes, block::entryCount));
  b.lastBlock = *fieldU8(bytes, block::lastBlockFlag) == 1;
  b.nextBlockOffset = *fieldU32(bytes, block::nextBlockOffset);
  for (std::size_t i = 0; i < b.entries.size(); ++i) {
    // The last entry, i = 15, starts at 132 and ends just before nextBlockOffset at 140.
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

// um.dat and rights.dat in memory, read as the rights listing reads them:
// the users through the older record reader, then from each user's first
// block offset the chain of rights blocks, block by block, to its last
// block, a block seen before or one the file does not hold, with each
// entry's project record. Each block decoded is the file's bytes at its
// offset.
//
// After the fault plan, two bytes give the length of um.dat (little-endian);
// um.dat follows, then rights.dat to the end of the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "fuzz/readers/fuzzsupport.h"
#include "nameresolve/olderinfocode.h"
#include "nameresolve/olderreader.h"
#include "recordlib/recordstream.h"
#include "recordlib/recordtypes.h"
#include "rights/rightsfile.h"

namespace {

std::int8_t signedByte(std::string_view file, std::uint64_t at) { return static_cast<std::int8_t>(file[at]); }

void walkChain(recordlib::RecordStream& stream, std::string_view file, std::uint32_t offset) {
  std::unordered_set<std::uint32_t> visited;
  while (visited.insert(offset).second) {
    if (!stream.seek(offset)) return;
    unsigned char bytes[rights::kUserRightsBlockSize];
    const std::size_t got = stream.read(bytes, sizeof bytes);
    fuzzreaders::require(fuzzreaders::holdsBytesAt(file, offset, bytes, got), "a block that is not the file's bytes");
    const std::optional<rights::UserRightsBlock> block = rights::readUserRightsBlock({bytes, got});
    if (!block) {
      fuzzreaders::require(got < rights::kUserRightsBlockSize, "a whole block not decoded");
      return;
    }
    fuzzreaders::require(block->entryCount == signedByte(file, offset) &&
                             block->lastBlock == (file[offset + rights::block::lastBlockFlag] == 1),
                         "a block's count or flag not as the file holds it");
    if (!block->countIsSound()) return;
    fuzzreaders::require(block->usedEntries() <= rights::kEntriesPerBlock, "more entries than a block holds");
    for (int i = 0; i < block->usedEntries(); ++i) {
      const std::uint32_t at = block->entries[static_cast<std::size_t>(i)].projectRecordOffset;
      if (!stream.seek(at)) continue;
      unsigned char project[rights::kRightsProjectRecordSize];
      const std::size_t read = stream.read(project, sizeof project);
      const std::optional<std::uint32_t> number = rights::readProjectNumber({project, read});
      fuzzreaders::require(number.has_value() == (read == sizeof project), "a project record decoded short");
    }
    if (block->lastBlock) return;
    offset = block->nextBlockOffset;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzzreaders::TargetRun run(data, size);
  const std::string_view input = run.input();
  if (input.size() < 2) return 0;
  const std::size_t umLength = std::min<std::size_t>(
      input.size() - 2, static_cast<unsigned char>(input[0]) | static_cast<std::size_t>(static_cast<unsigned char>(input[1])) << 8);
  const std::string_view um = input.substr(2, umLength);
  const std::string_view file = input.substr(2 + umLength);
  {
    const std::string umPath = "fuzz/um.dat";
    recordlib::RecordStream users;
    recordlib::RecordStream stream;
    fuzzreaders::openInMemory(users, um, umPath);
    fuzzreaders::openInMemory(stream, file, "fuzz/rights.dat");
    nameresolve::resetInfoCode();
    std::uint32_t offset = static_cast<std::uint32_t>(rights::kUmHeaderSize);
    const recordlib::RecordView header = nameresolve::getXX(users, umPath, offset);
    const std::optional<std::uint16_t> count = header.empty() ? std::nullopt : rights::huUserCount(header);
    for (unsigned user = 0; count && user < *count; ++user) {
      nameresolve::resetInfoCode();
      const std::optional<rights::UURecord> uu = rights::readUURecord(nameresolve::getXX(users, umPath, offset));
      if (!uu) break;
      walkChain(stream, file, uu->firstBlockOffset);
    }
  }
  nameresolve::resetInfoCode();
  return 0;
}

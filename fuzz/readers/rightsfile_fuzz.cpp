// um.dat and rights.dat in memory, read as the rights listing reads them:
// the users through the older record reader, then each user's chain of
// rights blocks by the listing's own walk, with each entry's project record.
// Each block the walk hands on is the file's bytes at its offset, the blocks
// follow the chain from the user's first block, and a walk ends either at a
// block that bears the last-block flag or with one of its failure codes at a
// block that explains it: one seen before or naming more entries than a
// block holds (-32), or one the file does not hold whole (-21); with a
// failure of the layer planned, also a block that cannot be positioned at
// (-20), and with reads cut short one that seems to lie beyond the end.
//
// After the fault plan, two bytes give the length of um.dat (little-endian);
// um.dat follows, then rights.dat to the end of the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "fuzz/readers/fuzzsupport.h"
#include "nameresolve/olderinfocode.h"
#include "nameresolve/olderreader.h"
#include "recordlib/recordlayouts.h"
#include "recordlib/recordstream.h"
#include "recordlib/recordtypes.h"
#include "rights/rightschain.h"
#include "rights/rightsfile.h"

namespace {

// The block the file holds at `offset`, decoded; nothing when it does not
// hold a whole one there.
std::optional<rights::UserRightsBlock> fileBlock(std::string_view file, std::uint64_t offset) {
  if (offset > file.size()) return std::nullopt;
  const std::string_view bytes = file.substr(offset, rights::kUserRightsBlockSize);
  return rights::readUserRightsBlock(
      {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
}

bool sameBlock(const rights::UserRightsBlock& a, const rights::UserRightsBlock& b) {
  if (a.entryCount != b.entryCount || a.lastBlock != b.lastBlock || a.nextBlockOffset != b.nextBlockOffset)
    return false;
  for (std::size_t i = 0; i < a.entries.size(); ++i)
    if (a.entries[i].projectRecordOffset != b.entries[i].projectRecordOffset || a.entries[i].rights != b.entries[i].rights)
      return false;
  return true;
}

void walkUser(recordlib::RecordStream& stream, std::string_view file, const recordlib::UURecord& user,
              const fuzzreaders::PlannedFaults& faults) {
  std::unordered_set<std::uint32_t> visited;
  std::uint32_t expected = user.firstBlockOffset;   // where the chain goes next
  bool ended = false;                                // a last block was handed on
  const bool whole = rights::walkRightsChain(
      stream, "fuzz/rights.dat", user, [&](std::uint32_t offset, const rights::UserRightsBlock& block) {
        fuzzreaders::require(!ended, "a block handed on after the last one");
        fuzzreaders::require(offset == expected, "a block off the chain");
        fuzzreaders::require(visited.insert(offset).second, "a block handed on twice");
        const std::optional<rights::UserRightsBlock> held = fileBlock(file, offset);
        fuzzreaders::require(held && sameBlock(*held, block),
                             "a block that is not the file's bytes at its offset");
        fuzzreaders::require(block.countIsSound() && block.usedEntries() <= rights::kEntriesPerBlock,
                             "a block handed on with more entries than a block holds");
        for (int i = 0; i < block.usedEntries(); ++i) {
          const std::uint32_t at = block.entries[static_cast<std::size_t>(i)].projectRecordOffset;
          if (!stream.seek(at)) continue;
          unsigned char project[rights::kRightsProjectRecordSize];
          const std::size_t read = stream.read(project, sizeof project);
          const std::optional<std::uint32_t> number = rights::readProjectNumber({project, read});
          fuzzreaders::require(number.has_value() == (read == sizeof project), "a project record decoded short");
        }
        ended = block.lastBlock;
        expected = block.nextBlockOffset;
      });
  if (whole) {
    fuzzreaders::require(ended, "a walk that succeeds without its last block");
    return;
  }
  fuzzreaders::require(!ended, "a walk that fails after its last block");
  const nameresolve::InfoCodeStatus& status = nameresolve::getInfoCode();
  fuzzreaders::require(!status.message.empty(), "a failed walk without its message");
  switch (status.code) {
    case rights::kRightsChainDamaged: {
      const std::optional<rights::UserRightsBlock> held = fileBlock(file, expected);
      fuzzreaders::require(visited.count(expected) != 0 || faults.anyFailed() || (held && !held->countIsSound()),
                           "a chain taken for damaged that is not");
      break;
    }
    case rights::kRightsBlockRead:
      // A read cut short is taken for the end of the file.
      fuzzreaders::require(faults.anyFailed() || faults.anyLimited() || !fileBlock(file, expected),
                           "a block the file holds whole taken for one beyond its end");
      break;
    case rights::kRightsBlockPosition:
      fuzzreaders::require(faults.anyFailed(), "a block not positioned at without a failure");
      break;
    default:
      fuzzreaders::require(false, "a walk that fails with a code of no chain failure");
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
    std::uint32_t offset = static_cast<std::uint32_t>(recordlib::userFileHeaderSize);
    const recordlib::RecordView header = nameresolve::getXX(users, umPath, offset);
    const std::optional<std::uint16_t> count = header.empty() ? std::nullopt : recordlib::huUserCount(header);
    for (unsigned user = 0; count && user < *count; ++user) {
      nameresolve::resetInfoCode();
      const std::optional<recordlib::UURecord> uu = recordlib::readUURecord(nameresolve::getXX(users, umPath, offset));
      if (!uu) break;
      nameresolve::resetInfoCode();
      walkUser(stream, file, *uu, run.faults());
    }
  }
  nameresolve::resetInfoCode();
  return 0;
}

/*
 * Follows one user's linked blocks through the rights file. Each turn of the loop positions,
 * reads, decodes and checks a block before the visitor sees it, then moves to the offset that
 * block names. A failure records an info code and ends the walk, by which time the visitor may
 * already have received earlier blocks.
 */
#include "rights/rightschain.h"

#include <optional>
#include <unordered_set>

#include "platform/text.h"

namespace rights {

namespace {

using nameresolve::InfoCodeStatus;

// A damaged chain: the block's offset and what is wrong with it.
bool chainDamaged(const std::string& rightsPath, std::uint32_t offset, const std::string& what) {
  InfoCodeStatus& s =
      nameresolve::reportInfoCode("printUserRights()", kRightsChainDamaged, rightsPath.c_str(), static_cast<int>(offset));
  // The reference is to the reported status itself, so the detail becomes part of its message.
  s.message += ": " + what;
  return false;
}

}  // namespace

bool walkRightsChain(recordlib::RecordStream& rightsFile, const std::string& rightsPath, const UURecord& user,
                     const std::function<void(std::uint32_t, const UserRightsBlock&)>& visit) {
  std::unordered_set<std::uint32_t> visited;
  std::uint32_t offset = user.firstBlockOffset;
  for (;;) {
    // Guarantees an end: a chain 200, 346, 200 visits two blocks and fails on the third turn,
    // before visiting 200 again.
    if (!visited.insert(offset).second) {
      return chainDamaged(rightsPath, offset, "the rights chain of user " + user.logonName + " returns to this block");
    }
    if (!rightsFile.seek(offset)) {
      nameresolve::reportInfoCode("printUserRights()", kRightsBlockPosition, -1, offset, static_cast<long>(offset),
                                  rightsPath.c_str());
      return false;
    }
    unsigned char bytes[kUserRightsBlockSize];
    const std::size_t got = rightsFile.read(bytes, sizeof bytes);
    const std::optional<UserRightsBlock> block = readUserRightsBlock({bytes, got});
    if (!block) {
      nameresolve::reportInfoCode("printUserRights()", kRightsBlockRead, 0, offset, static_cast<long>(offset),
                                  rightsPath.c_str());
      return false;
    }
    // Must precede the visit: a count of 17 would lead a visitor past the 16 decoded entries.
    if (!block->countIsSound()) {
      return chainDamaged(rightsPath, offset,
                          platform::formatText("the rights block of user %s names %d entries; a block holds 0 to %d",
                                               user.logonName.c_str(), block->entryCount, kEntriesPerBlock));
    }
    visit(offset, *block);
    if (block->lastBlock) return true;
    offset = block->nextBlockOffset;
  }
}

}  // namespace rights

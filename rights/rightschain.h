// The walk of a user's chain of rights blocks in rights.dat, as the rights
// listing follows it: from the user's first block, block by block, to the
// block that bears the last-block flag.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "nameresolve/olderinfocode.h"
#include "recordlib/recordstream.h"
#include "rights/rightsfile.h"

namespace rights {

// The info code of a damaged chain: it returns to one of its blocks, or a
// block names more entries than a block holds.
inline constexpr std::int32_t kRightsChainDamaged = -32;
// rights.dat cannot be positioned at a block.
inline constexpr std::int32_t kRightsBlockPosition = -20;
// A block lies (partly) beyond the end of rights.dat.
inline constexpr std::int32_t kRightsBlockRead = -21;

// Walks the chain of `user` in `rightsFile` (named `rightsPath` in
// messages), handing each sound block, with its offset, to `visit` in chain
// order. True once the last block was visited; false when the walk stopped,
// the info status (nameresolve::getInfoCode) then holding one of the codes
// above and a message naming the block (for a damaged chain also the user
// and what is wrong).
bool walkRightsChain(
    recordlib::RecordStream& rightsFile, const std::string& rightsPath, const UURecord& user,
    const std::function<void(std::uint32_t offset, const UserRightsBlock& block)>& visit);

}  // namespace rights

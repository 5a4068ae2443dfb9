/*
 * Checks the walk over a user's chain of rights blocks, both when it reaches the last block and
 * when it has to stop early. The tests compose a sound three-block file, damage a copy of its
 * bytes where needed and pass it to walk, which runs walkRightsChain over an in-memory stream. The
 * result gathers the return value, the offsets visited and the info code with its message. That
 * info code is shared state outside the stream, so walk resets it before and after each run.
 */
#include "rights/rightschain.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/faults.h"
#include "tools/fixturedb/fixturedb.h"

namespace {

// A user whose three grants stand in a chain of three blocks.
fixturedb::WrittenRights threeBlockChain() {
  fixturedb::RightsModel model;
  fixturedb::RightsUser user;
  user.grants = {{"baaaaaaa", 1}, {"caaaaaaa", 2}, {"daaaaaaa", 8}};
  // One grant to a block, so the three grants need three blocks.
  user.entriesPerBlock = 1;
  model.users.push_back(user);
  return fixturedb::composeRightsFile(model);
}

// Overwrites four bytes in place, lowest byte first: 0x01020304 is stored as 04 03 02 01. The
// string must already reach to at + 3.
void putU32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

struct Walked {
  bool whole = false;
  std::int32_t code = 0;
  std::string message;
  std::vector<std::uint32_t> offsets;
};

// Walks from the block at first and records each offset handed to the callback. The code and
// message must be copied before the second reset, which keeps them from leaking into a later walk.
Walked walk(const std::string& bytes, std::uint32_t first) {
  recordlib::RecordStream stream;
  EXPECT_TRUE(stream.openBytes(bytes, "rights.dat"));
  rights::UURecord user;
  user.logonName = "looper";
  user.firstBlockOffset = first;
  nameresolve::resetInfoCode();
  Walked walked;
  walked.whole = rights::walkRightsChain(stream, "rights.dat", user, [&](std::uint32_t offset, const rights::UserRightsBlock&) {
    walked.offsets.push_back(offset);
  });
  walked.code = nameresolve::getInfoCode().code;
  walked.message = nameresolve::getInfoCode().message;
  nameresolve::resetInfoCode();
  return walked;
}

TEST(RightsChain, EveryBlockIsVisitedInChainOrderToTheLastOne) {
  const fixturedb::WrittenRights file = threeBlockChain();
  const Walked walked = walk(file.bytes, file.firstBlockOffset(0));
  EXPECT_TRUE(walked.whole);
  EXPECT_EQ(walked.offsets, file.blockOffsets[0]);
}

// Each way a walk stops: the blocks before the one at fault are visited,
// and the info code and message tell which block and why.
TEST(RightsChain, AWalkStopsAtTheBlockAtFaultWithItsCode) {
  const fixturedb::WrittenRights file = threeBlockChain();
  const std::vector<std::uint32_t>& blocks = file.blockOffsets[0];
  ASSERT_EQ(blocks.size(), 3u);

  std::string loop = file.bytes;   // the last block leads back to the second
  // Byte 1 is the last-block flag and bytes 140 to 143 hold the link. The flag must be cleared
  // too, or the walk would end normally at this block and not follow the new link.
  loop[blocks[2] + 1] = 0;
  putU32(loop, blocks[2] + 140, blocks[1]);
  std::string count = file.bytes;  // the second block names 17 entries
  count[blocks[1]] = 17;
  const std::string cut = file.bytes.substr(0, blocks[2] + 100);

  struct Case {
    const char* name;
    std::string bytes;
    std::int32_t code;
    std::size_t visited;
    const char* says;
  };
  // In "loop" all three blocks are visited before the link returns to the second. In "count" the
  // bad second block is not visited, leaving 1. In "cut" the third block has only 100 bytes,
  // leaving 2.
  const Case cases[] = {
      {"loop", loop, rights::kRightsChainDamaged, 3, "the rights chain of user looper returns to this block"},
      {"count", count, rights::kRightsChainDamaged, 1, "the rights block of user looper names 17 entries"},
      {"cut", cut, rights::kRightsBlockRead, 2, "rights.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Walked walked = walk(c.bytes, blocks[0]);
    EXPECT_FALSE(walked.whole);
    EXPECT_EQ(walked.code, c.code);
    EXPECT_EQ(walked.offsets.size(), c.visited);
    EXPECT_NE(walked.message.find(c.says), std::string::npos) << walked.message;
  }
}

TEST(RightsChain, ABlockThatCannotBePositionedAtStopsTheWalk) {
  const fixturedb::WrittenRights file = threeBlockChain();
  // Set before walk opens its stream, so the opening must succeed even while seeks fail. The first
  // block then cannot be reached and nothing is visited.
  platform::ScopedFault failSeeks([](platform::SysOp op, const std::string&) {
    platform::Fault fault;
    if (op == platform::SysOp::Seek) fault.error = platform::ErrorKind::io;
    return fault;
  });
  const Walked walked = walk(file.bytes, file.firstBlockOffset(0));
  EXPECT_FALSE(walked.whole);
  EXPECT_EQ(walked.code, rights::kRightsBlockPosition);
  EXPECT_TRUE(walked.offsets.empty());
}

}  // namespace

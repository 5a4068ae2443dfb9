/*
 * Checks the decoding of single rights blocks and project records, and then the chains that the
 * fixture writer builds from them. The first tests encode a block from chosen fields and compare
 * what readUserRightsBlock returns, including odd counts and input one byte too short. The last
 * test composes a whole file and follows a user's links from block to block, looking up each
 * project record on the way, so writer and reader are checked against each other.
 */
#include "rights/rightsfile.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/fixturedb/fixturedb.h"

namespace {

// Points into the string without owning its bytes, so the string must outlive the view. A
// temporary passed within one call expression lives until that expression ends, which is long
// enough for the decoding calls here.
recordlib::RecordView view(const std::string& bytes) {
  return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

TEST(RightsFile, BlockEntriesAndChainLinkAreDecoded) {
  fixturedb::UserRightsBlockFields fields;
  fields.entryCount = 2;
  fields.lastBlockFlag = 0;
  // The four bytes of 0x10203040 all differ, so a swapped byte order or a shifted field would
  // show. The same goes for the link below.
  fields.entries = {{0x10203040, 15}, {182, 8}};
  fields.nextBlockOffset = 0x01020304;
  const std::string bytes = fixturedb::userRightsBlock(fields);
  const auto block = rights::readUserRightsBlock(view(bytes));
  ASSERT_TRUE(block);
  EXPECT_EQ(block->entryCount, 2);
  EXPECT_EQ(block->usedEntries(), 2);
  EXPECT_FALSE(block->lastBlock);
  EXPECT_EQ(block->nextBlockOffset, 0x01020304u);
  EXPECT_EQ(block->entries[0].projectRecordOffset, 0x10203040u);
  EXPECT_EQ(block->entries[0].rights, 15);
  EXPECT_EQ(block->entries[1].projectRecordOffset, 182u);
  EXPECT_EQ(block->entries[1].rights, 8);
  EXPECT_TRUE(block->countIsSound());
}

TEST(RightsFile, EntryCountIsSignedAndOnlyOneMeansTheLastBlock) {
  // Both -1 and 0 are sound counts that mean no entries. Read as unsigned, a -1 would turn into a
  // large count and fail the check.
  for (int count : {-1, 0}) {
    fixturedb::UserRightsBlockFields fields;
    fields.entryCount = count;
    const auto block = rights::readUserRightsBlock(view(fixturedb::userRightsBlock(fields)));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->entryCount, count);
    EXPECT_EQ(block->usedEntries(), 0);
    EXPECT_TRUE(block->lastBlock);
    EXPECT_TRUE(block->countIsSound());
  }
  fixturedb::UserRightsBlockFields damaged;
  damaged.entryCount = 17;
  // Only the value 1 marks the last block; 2 is nonzero but does not count. The entry counts 17
  // and, further down, -2 lie just outside what is accepted.
  damaged.lastBlockFlag = 2;
  auto block = rights::readUserRightsBlock(view(fixturedb::userRightsBlock(damaged)));
  EXPECT_FALSE(block->countIsSound());
  EXPECT_FALSE(block->lastBlock);
  damaged.entryCount = -2;
  block = rights::readUserRightsBlock(view(fixturedb::userRightsBlock(damaged)));
  EXPECT_FALSE(block->countIsSound());
}

TEST(RightsFile, ShortBytesAreNoBlockAndNoProjectRecord) {
  const std::string blockBytes = fixturedb::userRightsBlock({});
  // One byte less than the 146 of a whole block is refused, and so is a project record of 181
  // bytes where 182 are needed.
  EXPECT_FALSE(rights::readUserRightsBlock(view(blockBytes.substr(0, 145))));
  const std::string record = fixturedb::rightsProjectRecord(8031810176u & 0xFFFFFFFFu);
  EXPECT_FALSE(rights::readProjectNumber(view(record.substr(0, 181))));
  EXPECT_EQ(rights::readProjectNumber(view(fixturedb::rightsProjectRecord(27))), 27u);
}

// The writer's chains: a user's grants over blocks of the given size, the
// last one flagged, and a shared project record for two users.
TEST(RightsFile, WrittenChainsLinkTheirBlocksInOrder) {
  fixturedb::RightsModel model;
  model.securityFlag = 1;
  fixturedb::RightsUser three;
  three.entriesPerBlock = 2;
  three.grants = {{"baaaaaaa", 1}, {"caaaaaaa", 2}, {"daaaaaaa", 4}, {"eaaaaaaa", 8}, {"faaaaaaa", 15}};
  // Five grants at two to a block fill blocks of 2, 2 and 1. The second user shares project
  // "caaaaaaa" with the first, and the third has no grants but still gets a block.
  model.users = {three, {{{"caaaaaaa", 8}}}, {}};
  const fixturedb::WrittenRights written = fixturedb::composeRightsFile(model);
  EXPECT_EQ(static_cast<unsigned char>(written.bytes[rights::kProjectSecurityFlagOffset]), 1);
  ASSERT_EQ(written.blockOffsets.size(), 3u);
  ASSERT_EQ(written.blockOffsets[0].size(), 3u);

  std::vector<std::uint32_t> numbers;
  std::uint32_t at = written.firstBlockOffset(0);
  for (int link = 0; link < 3; ++link) {
    const auto block = rights::readUserRightsBlock(view(written.bytes.substr(at, rights::kUserRightsBlockSize)));
    ASSERT_TRUE(block);
    for (int i = 0; i < block->usedEntries(); ++i) {
      // An entry holds the file offset of a project record, not the number itself, so the number
      // takes a second read at that offset.
      const std::uint32_t record = block->entries[static_cast<std::size_t>(i)].projectRecordOffset;
      numbers.push_back(*rights::readProjectNumber(view(written.bytes.substr(record, rights::kRightsProjectRecordSize))));
    }
    EXPECT_EQ(block->lastBlock, link == 2);
    // Moves on to the next block. After the third one the loop ends, so the link of the last block
    // is not followed.
    at = block->nextBlockOffset;
  }
  EXPECT_EQ(numbers, (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));

  const auto second = rights::readUserRightsBlock(view(written.bytes.substr(written.firstBlockOffset(1), 146)));
  // The second user's entry must lead to the one offset noted for this project, the record the
  // first user's chain also uses.
  EXPECT_EQ(second->entries[0].projectRecordOffset, written.projectRecordOffsets.at("caaaaaaa"));
  const auto none = rights::readUserRightsBlock(view(written.bytes.substr(written.firstBlockOffset(2), 146)));
  EXPECT_EQ(none->usedEntries(), 0);
  EXPECT_TRUE(none->lastBlock);
}

}  // namespace

// Marking of shared files in a mapped working file.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "inventory/sharemark.h"
#include "inventory/tests/inventory_testing.h"

namespace inventory {
namespace {

struct Item {
  std::uint16_t kind;
  const char* physical;
  std::uint16_t flags;   // deleted flags as the walk sets them
};

// What the marking must leave in an item record.
struct Marked {
  std::uint16_t flags;
  std::uint16_t position;
  int linkTo;            // index of the next member, -1 for none
};

struct ShareCase {
  const char* name;
  std::vector<Item> items;
  std::vector<Marked> marked;
  std::uint32_t groups;
  std::uint32_t sharedRecords;
};

constexpr std::uint16_t P = kKindProject;
constexpr std::uint16_t F = kKindFile;
constexpr std::uint16_t D = flagDeleted;
constexpr std::uint16_t d = flagInDeleted;
constexpr std::uint16_t S = flagShared;
constexpr std::uint16_t A = flagActiveRep;
constexpr std::uint16_t R = flagDeletedRep;

class InventoryShareMarkTest : public testsupport::TempDirTest, public ::testing::WithParamInterface<ShareCase> {
 protected:
  testing::FixedClock clock_;
  std::ostringstream console_;
  testing::VaultauditRun run_{console_};
  KrtDat krt_;
  std::vector<std::uint32_t> offsets_;

  // Writes one record per item (every name "$/x", 57 + 2 bytes) and maps the file.
  void writeAndMap(const std::vector<Item>& items) {
    BitSelfCfg(krt_);
    initXdRecord(krt_);
    krt_.path = path("krt.dat");
    krt_.file = platform::File::open(krt_.path, platform::OpenMode::WriteCreateTruncateBinary);
    writeFixedBlocks(krt_);
    for (const Item& item : items) {
      offsets_.push_back(static_cast<std::uint32_t>(krt_.writePosition));
      initSPFRecord(krt_);
      SPFRecord record = preparedSPFRecord(krt_);
      record.setItemKind(item.kind);
      record.setItemFlags(item.flags);
      record.setPhysicalName(item.physical);
      record.setNameLength(4);
      record.setLength(51);
      writeSPFRecord(krt_, "$/x");
    }
    closeKrtDatFile(krt_);
    ASSERT_NE(openKrtDatMapping(krt_, platform::File::open(krt_.path, platform::OpenMode::ReadWriteBinary), 0, 0), nullptr);
  }
};

TEST_P(InventoryShareMarkTest, MarksGroupsInWalkOrder) {
  const ShareCase& c = GetParam();
  writeAndMap(c.items);
  const std::uint32_t end = markSharedFiles(krt_);
  EXPECT_EQ(end, 21091u + 59 * c.items.size());
  for (std::size_t i = 0; i < c.items.size(); ++i) {
    SPFRecord record = getSPFRecord(krt_, offsets_[i]);
    EXPECT_EQ(record.itemFlags(), c.marked[i].flags) << "item " << i;
    EXPECT_EQ(record.groupPosition(), c.marked[i].position) << "item " << i;
    EXPECT_EQ(record.groupLink(), c.marked[i].linkTo < 0 ? 0u : offsets_[c.marked[i].linkTo]) << "item " << i;
  }
  const unsigned char* info = getSPFInfo(krt_);
  EXPECT_EQ(getU32(info + krt::info::kSharedGroups), c.groups);
  EXPECT_EQ(getU32(info + krt::info::kSharedFileRecords), c.sharedRecords);
  closeKrtDatMapping(krt_);
}

INSTANTIATE_TEST_SUITE_P(
    KrtDat, InventoryShareMarkTest,
    ::testing::Values(
        ShareCase{"ThreeActiveMembers",
                  {{P, "aaaaaaaa", 0}, {F, "caaaaaaa", 0}, {P, "baaaaaaa", 0}, {F, "caaaaaaa", 0},
                   {F, "caaaaaaa", 0}},
                  {{0, 0, -1}, {S | A, 0, 3}, {0, 0, -1}, {S, 1, 4}, {S, 2, -1}},
                  1, 3},
        ShareCase{"DeletedFirstThenActive",
                  {{F, "daaaaaaa", D}, {F, "daaaaaaa", 0}},
                  {{D | S | R, 0, 1}, {S | A, 1, -1}},
                  1, 2},
        ShareCase{"DeletedDeletedActive",
                  {{F, "eaaaaaaa", d}, {F, "eaaaaaaa", D | d}, {F, "eaaaaaaa", 0}},
                  {{d | S | R, 0, 1}, {D | d | S, 1, 2}, {S | A, 2, -1}},
                  1, 3},
        // Sorted by physical-name number, "baaaaaab" comes after "caaaaaaa".
        ShareCase{"TwoGroupsStartAfresh",
                  {{F, "baaaaaab", D}, {F, "caaaaaaa", 0}, {F, "baaaaaab", 0}, {F, "caaaaaaa", D},
                   {F, "caaaaaaa", 0}},
                  {{D | S | R, 0, 2}, {S | A, 0, 3}, {S | A, 1, -1}, {D | S | R, 1, 4}, {S, 2, -1}},
                  2, 5},
        ShareCase{"UniqueFile",
                  {{P, "aaaaaaaa", 0}, {F, "caaaaaaa", 0}, {F, "daaaaaaa", D}},
                  {{0, 0, -1}, {0, 0, -1}, {D, 0, -1}},
                  0, 0},
        // Paths are lower-cased, so the case of a name does not part a group.
        ShareCase{"NameInTwoCases",
                  {{F, "maaaaaaa", 0}, {F, "MAAAAAAA", 0}, {F, "Maaaaaab", 0}, {F, "maaaaaab", D}},
                  {{S | A, 0, 1}, {S, 1, -1}, {S | A, 0, 3}, {D | S | R, 1, -1}},
                  2, 4},
        ShareCase{"RootOnly", {{P, "aaaaaaaa", 0}}, {{0, 0, -1}}, 0, 0},
        ShareCase{"NoItems", {}, {}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A group of more than 65,535 members keeps its one primary: the position
// is counted in 32 bits and the stored field stops at 65,535.
TEST_F(InventoryShareMarkTest, GroupBeyond65535MembersHasOnePrimary) {
  constexpr std::size_t kMembers = 65537;
  writeAndMap(std::vector<Item>(kMembers, Item{F, "caaaaaaa", 0}));
  markSharedFiles(krt_);
  std::size_t primaries = 0;
  for (std::size_t i = 0; i < kMembers; ++i)
    if (getSPFRecord(krt_, offsets_[i]).groupPosition() == 0) ++primaries;
  EXPECT_EQ(primaries, 1u);
  EXPECT_EQ(getSPFRecord(krt_, offsets_[65535]).groupPosition(), 65535u);
  EXPECT_EQ(getSPFRecord(krt_, offsets_[65536]).groupPosition(), 65535u);
  EXPECT_EQ(getSPFRecord(krt_, offsets_[65535]).groupLink(), offsets_[65536]);
  EXPECT_EQ(formatReportLine(getSPFRecord(krt_, offsets_[65536])), "F s   caaaaaaa          0  $/x\n");
  const unsigned char* info = getSPFInfo(krt_);
  EXPECT_EQ(getU32(info + krt::info::kSharedGroups), 1u);
  EXPECT_EQ(getU32(info + krt::info::kSharedFileRecords), kMembers);
  closeKrtDatMapping(krt_);
}

// The compact keys sort by name; keys of one name keep their order (walk
// order), whatever bytes the names differ in.
TEST(InventoryShareMarkSortKeys, ByNameKeepingWalkOrderWithinAName) {
  std::vector<ShareKey> keys = {{0x0102, 10}, {0x0201, 20}, {0x0102, 30}, {0xFF00000000000001, 40},
                                {0x0102, 5},  {0x0201, 1},  {0x01, 60}};
  sortShareKeys(keys);
  std::vector<std::pair<std::uint64_t, std::uint32_t>> got;
  for (const ShareKey& k : keys) got.emplace_back(k.name, k.recordOffset);
  EXPECT_EQ(got, (std::vector<std::pair<std::uint64_t, std::uint32_t>>{
                     {0x01, 60}, {0x0102, 10}, {0x0102, 30}, {0x0102, 5}, {0x0201, 20}, {0x0201, 1},
                     {0xFF00000000000001, 40}}));
}

// Names of eight letters, as the walk writes them, differing in any of their
// letters and repeated in places: the order is the order of the names as
// numbers, walk order within a name.
TEST(InventoryShareMarkSortKeys, NamesOfLettersSortAsTheirNumbers) {
  std::vector<ShareKey> keys;
  std::uint32_t seed = 7;
  for (std::uint32_t i = 0; i < 3000; ++i) {
    std::string name = "aaaaaaaa";
    for (char& c : name) {
      seed = seed * 1103515245u + 12345u;
      // Few letters in each place, so that names repeat.
      c = static_cast<char>('a' + (seed >> 16) % 3 * 12);
    }
    keys.push_back(ShareKey{physicalNameKey(name), i});
  }
  std::vector<ShareKey> expected = keys;
  std::stable_sort(expected.begin(), expected.end(),
                   [](const ShareKey& a, const ShareKey& b) { return a.name < b.name; });
  sortShareKeys(keys);
  ASSERT_EQ(keys.size(), expected.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].name, expected[i].name) << i;
    EXPECT_EQ(keys[i].recordOffset, expected[i].recordOffset) << i;
  }
}

TEST(InventoryShareMarkCompare, HighWordThenLowWordThenOffset) {
  ShareEntry a{1, 2, 30}, b{1, 2, 40}, c{9, 1, 10}, e{1, 3, 5};
  EXPECT_EQ(compareShareEntries(a, b), -1);
  EXPECT_EQ(compareShareEntries(b, a), 1);
  EXPECT_EQ(compareShareEntries(a, a), 0);
  EXPECT_EQ(compareShareEntries(c, a), -1) << "the high word decides first";
  EXPECT_EQ(compareShareEntries(e, c), 1);
}

}  // namespace
}  // namespace inventory

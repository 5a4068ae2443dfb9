// The working file's blocks, item records and checked accessors, and the
// text formats of the run and of pass 2.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <sstream>

#include "inventory/krtdat.h"
#include "inventory/run.h"
#include "inventory/tests/inventory_testing.h"
#include "inventory/vaultaudit.h"

namespace inventory {
namespace {

using testing::FixedClock;

// Runs `step`; the exit code of the abnormal end it raised, or -1.
template <typename Step>
int abnormalEndCode(Step step) {
  try {
    step();
  } catch (const runsupport::AbnormalEnd& end) {
    return end.exitCode;
  }
  return -1;
}

class InventoryKrtDatTest : public testsupport::TempDirTest {
 protected:
  FixedClock clock_;
  std::ostringstream console_;
  testing::VaultauditRun run_{console_};
  KrtDat krt_;

  void SetUp() override { runsupport::setProgramLogName(path("vaultaudit.log")); }

  // A working file with the fixed blocks and one item record per name.
  void writeItems(const std::vector<std::string>& names) {
    BitSelfCfg(krt_);
    initXdRecord(krt_);
    krt_.path = path("krt.dat");
    krt_.file = platform::File::open(krt_.path, platform::OpenMode::WriteCreateTruncateBinary);
    writeFixedBlocks(krt_);
    for (const std::string& name : names) {
      initSPFRecord(krt_);
      SPFRecord record = preparedSPFRecord(krt_);
      record.setItemKind(name == "$" ? kKindProject : kKindFile);
      record.setPhysicalName("baaaaaaa");
      record.setNameLength(static_cast<std::uint16_t>(name.size() + 1));
      record.setLength(static_cast<std::uint32_t>(47 + name.size() + 1));
      writeSPFRecord(krt_, name);
    }
    closeKrtDatFile(krt_);
  }
};

TEST_F(InventoryKrtDatTest, FixedBlocksStandAtTheirOffsetsWithTheirHeads) {
  writeItems({});
  const std::string bytes = testsupport::readFile(path("krt.dat"));
  ASSERT_EQ(bytes.size(), 21091u);
  EXPECT_EQ(getU32(bytes, 0), 253u);
  EXPECT_EQ(bytes.substr(4, 2), "Xh");
  EXPECT_EQ(getU16(bytes, 6), 0);
  EXPECT_EQ(getU16(bytes, 8), 1) << "written mark";
  EXPECT_EQ(bytes.substr(10, 8), std::string("2.05\0\0\0\0", 8));
  EXPECT_EQ(getU32(bytes, 18), static_cast<std::uint32_t>(testing::kFixedTime));
  EXPECT_EQ(getU16(bytes, 54), 32) << "word bits";
  for (std::size_t at : {22u, 26u, 30u, 56u, 60u, 64u, 68u}) EXPECT_EQ(getU32(bytes, at), 0u) << at;
  EXPECT_EQ(bytes.substr(253, 18488), std::string(18488, '\0')) << "configuration block";
  EXPECT_EQ(getU32(bytes, 18741), 2060u);
  EXPECT_EQ(bytes.substr(18745, 2), "Xd");
  EXPECT_EQ(bytes.substr(18743 + 6, 2052), std::string(2052, '\0'));
  EXPECT_EQ(getU32(bytes, 20801), 290u);
  EXPECT_EQ(bytes.substr(20805, 2), "Xi");
  EXPECT_EQ(bytes.substr(20807, 284), std::string(284, '\0'));
}

// The alert settings of the run stand in the configuration block at file
// offsets 17453, 18477 and 18605, each with its NUL inside its field.
TEST_F(InventoryKrtDatTest, AlertSettingsFillTheirConfigurationFields) {
  krt_.alertList = "first@example.org,second@example.org";
  krt_.alertSender = "alerts@example.org";
  krt_.alertServer = std::string(200, 's');
  writeItems({});
  const std::string bytes = testsupport::readFile(path("krt.dat"));
  ASSERT_EQ(bytes.size(), 21091u);
  std::string block(18488, '\0');
  block.replace(17200, 36, "first@example.org,second@example.org");
  block.replace(18224, 18, "alerts@example.org");
  block.replace(18352, 127, std::string(127, 's'));
  EXPECT_EQ(bytes.substr(253, 18488), block);
}

TEST_F(InventoryKrtDatTest, ItemRecordsChainInWriteOrder) {
  writeItems({"$", "$/a.txt", "$/bb.txt"});
  const std::string bytes = testsupport::readFile(path("krt.dat"));
  ASSERT_EQ(bytes.size(), 21091u + 57 + 63 + 64);
  // The root record "$": name length 2, length 49.
  EXPECT_EQ(getU32(bytes, 21091), 49u);
  EXPECT_EQ(bytes.substr(21095, 2), "Xf");
  EXPECT_EQ(getU16(bytes, 21091 + 51), 2);
  EXPECT_EQ(bytes.substr(21091 + 55, 2), std::string("$\0", 2));
  EXPECT_EQ(getU32(bytes, 21091 + 26), 0u) << "first record: no previous";
  EXPECT_EQ(getU32(bytes, 21091 + 30), 21148u);
  EXPECT_EQ(getU32(bytes, 21148 + 26), 21091u);
  EXPECT_EQ(getU32(bytes, 21148 + 30), 21211u);
  EXPECT_EQ(getU32(bytes, 21211 + 26), 21148u);
  EXPECT_EQ(getU32(bytes, 21211 + 30), bytes.size()) << "last record: the end of the file";
  EXPECT_EQ(bytes.substr(21211 + 34, 9), std::string("baaaaaaa\0", 9));
  EXPECT_EQ(krt_.projectRecords, 1u);
  EXPECT_EQ(krt_.fileRecords, 2u);
  EXPECT_EQ(krt_.longestName, 9);
}

TEST_F(InventoryKrtDatTest, MappedBlocksAreHandedOutAfterTheirTypeIsChecked) {
  writeItems({"$"});
  ASSERT_NE(openKrtDatMapping(krt_, platform::File::open(krt_.path, platform::OpenMode::ReadWriteBinary), 0, 0), nullptr);
  EXPECT_EQ(krt_.mappedSize, 21091u + 57);
  EXPECT_EQ(getHdrInfo(krt_), krt_.view);
  EXPECT_EQ(getSPFInfo(krt_), krt_.view + 20801);
  EXPECT_EQ(getSPFRecord(krt_, 21091).logicalName(), "$");
  closeKrtDatMapping(krt_);
}

struct BadBlockCase {
  const char* name;
  std::size_t patchAt;      // where two bytes are overwritten (0 bytes)
  std::uint64_t recordAt;   // the item offset asked for
  int block;                // 0 header, 1 info record, 2 item record
  int exitCode;
  const char* message;
};

class InventoryKrtDatBadBlockTest : public InventoryKrtDatTest, public ::testing::WithParamInterface<BadBlockCase> {};

TEST_P(InventoryKrtDatBadBlockTest, EndsTheRunWithTheBlocksCode) {
  const BadBlockCase& c = GetParam();
  writeItems({"$", "$/a.txt"});
  if (c.patchAt != 0) fixturedb::patchBytes(path("krt.dat"), c.patchAt, std::string(2, '\0'));
  openKrtDatMapping(krt_, platform::File::open(krt_.path, platform::OpenMode::ReadWriteBinary), 0, 0);
  int code = abnormalEndCode([&] {
    if (c.block == 0) getHdrInfo(krt_);
    else if (c.block == 1) getSPFInfo(krt_);
    else getSPFRecord(krt_, c.recordAt);
  });
  EXPECT_EQ(code, c.exitCode);
  EXPECT_NE(console_.str().find(c.message), std::string::npos) << console_.str();
  closeKrtDatMapping(krt_);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, InventoryKrtDatBadBlockTest,
    ::testing::Values(
        BadBlockCase{"HeaderType", 4, 0, 0, 96,
                     "getHdrInfo() ERROR : Invalid record type [0x0] found at abs [0x0]."},
        BadBlockCase{"InfoType", 20805, 0, 1, 98,
                     "getSPFInfo() ERROR : Invalid record type [0x0] found at abs [0x5141]."},
        BadBlockCase{"ItemType", 21148 + 4, 21148, 2, 99,
                     "getSPFRecord() ERROR : Invalid record type [0x0] found at abs [0x529c] walking pf chain."},
        BadBlockCase{"ItemNotAtARecord", 0, 21092, 2, 99, "getSPFRecord() ERROR : Invalid record type"},
        BadBlockCase{"OffsetBeyondTheEnd", 0, 21091 + 57 + 63, 2, 99,
                     "getSPFRecord() ERROR : Invalid record offset [0x52db] beyond the end [0x52db]"},
        BadBlockCase{"OffsetInsideTheFixedBlocks", 0, 20801, 2, 99, "getSPFRecord() ERROR : Invalid record offset"},
        // A name length (patched to 0) that does not match the record length.
        BadBlockCase{"LengthField", 21148 + 51, 21148, 2, 99,
                     "getSPFRecord() ERROR : Invalid record length [55] found at abs [0x529c]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InventoryKrtDatWordSize, AnIntOfThirtyTwoBitsPasses) { EXPECT_EQ(computeMachineWordSize(), 0); }

struct ElapsedCase {
  std::uint32_t seconds;
  const char* text;
};
class InventoryElapsedTimeTest : public ::testing::TestWithParam<ElapsedCase> {};
TEST_P(InventoryElapsedTimeTest, HoursMinutesSeconds) {
  EXPECT_EQ(formatElapsedTime(GetParam().seconds), GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(KrtDat, InventoryElapsedTimeTest,
                         ::testing::Values(ElapsedCase{0, "00:00:00"}, ElapsedCase{59, "00:00:59"},
                                           ElapsedCase{3601, "01:00:01"}, ElapsedCase{360000, "100:00:00"},
                                           ElapsedCase{4294967295u, "1193046:28:15"}));

TEST(InventoryKrtDatSummaryRow, CountsAndSixtyFourBitTotals) {
  EXPECT_EQ(formatSummaryRow(" ", "Active ", 0, 0, 0, 0),
            "\n   Active  |        0         0         0  |             0                0                0");
  EXPECT_EQ(formatSummaryRow("Wed Jan 02 02:03:55 1980", "Total  ", 4000000000u, 294967296u, 5000000000ull,
                             4294967295ull),
            "\nWed Jan 02 02:03:55 1980  Total   | 4000000000  294967296         0  |    5000000000       4294967295"
            "       9294967295");
}

struct LineCase {
  std::uint16_t kind;
  std::uint16_t flags;
  std::uint16_t position;
  std::uint32_t size;
  const char* line;
};
class InventoryReportLineTest : public ::testing::TestWithParam<LineCase> {};
TEST_P(InventoryReportLineTest, TypeSharedDeletedSizeAndName) {
  const LineCase& c = GetParam();
  std::array<unsigned char, 64> bytes{};
  SPFRecord record(bytes.data());
  record.setItemKind(c.kind);
  record.setItemFlags(c.flags);
  record.setGroupPosition(c.position);
  record.setItemSize(c.size);
  record.setPhysicalName("qwertyui");
  record.setNameLength(6);
  std::memcpy(bytes.data() + 55, "$/a.b", 6);
  EXPECT_EQ(formatReportLine(record), c.line);
}
INSTANTIATE_TEST_SUITE_P(
    KrtDat, InventoryReportLineTest,
    ::testing::Values(LineCase{1, 0, 0, 740, "P     qwertyui        740  $/a.b\n"},
                      LineCase{2, flagShared | flagActiveRep, 0, 12, "F S   qwertyui         12  $/a.b\n"},
                      LineCase{2, flagShared, 2, 12, "F s   qwertyui          0  $/a.b\n"},
                      LineCase{2, flagDeleted, 0, 4294967295u, "F  D  qwertyui 4294967295  $/a.b\n"},
                      LineCase{1, flagInDeleted, 0, 0, "P  d  qwertyui          0  $/a.b\n"},
                      LineCase{2, flagDeleted | flagInDeleted | flagShared, 1, 9,
                               "F sd  qwertyui          0  $/a.b\n"},
                      LineCase{2, 0, 0, 123456789, "F     qwertyui  123456789  $/a.b\n"},
                      LineCase{2, 0, 0, 1, "F     qwertyui          1  $/a.b\n"}));

}  // namespace
}  // namespace inventory

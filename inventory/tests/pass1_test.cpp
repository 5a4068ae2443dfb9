// Pass 1 in-process: the working file as the walk leaves it, and the walk's
// handling of items it cannot open or must refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "inventory/run.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "inventory/tests/inventory_testing.h"

namespace inventory {
namespace {


struct Record {
  std::uint16_t kind;
  std::uint16_t flags;
  std::uint32_t size;
  std::string physical;
  std::string name;
};

// The item records of the mapped working file, in file order.
std::vector<Record> mappedRecords(KrtDat& krt) {
  std::vector<Record> records;
  std::uint64_t offset = getFirstSPFRecordOffset();
  for (std::uint32_t i = 0; i < krt.projectRecords + krt.fileRecords; ++i) {
    SPFRecord r = getSPFRecord(krt, offset);
    records.push_back({r.itemKind(), r.itemFlags(), r.itemSize(), std::string(r.physicalName()),
                       std::string(r.logicalName())});
    offset += r.length() + 8;
  }
  return records;
}

std::vector<std::string> names(const std::vector<Record>& records) {
  std::vector<std::string> out;
  for (const Record& r : records) out.push_back(r.name);
  return out;
}

// The log's failure lines.
std::vector<std::string> failureLines(const std::string& logPath) {
  std::vector<std::string> lines;
  std::string log = testsupport::readFile(logPath);
  for (std::size_t at = log.find("ERROR : Failed"); at != std::string::npos; at = log.find("ERROR : Failed", at + 1))
    lines.push_back(log.substr(at, log.find("\r\n", at) - at));
  return lines;
}

std::string failureLine(const std::string& physical, const std::string& explanation) {
  return "ERROR : Failed to open project data file [" + physical + "] [" + testing::systemTexts(explanation) + "].";
}

class InventoryPass1Test : public testsupport::TempDirTest {
 protected:
  testing::FixedClock clock_;

  std::string database() const { return path("db"); }
  std::string launch() { testsupport::makeDirectories(path("run")); return path("run"); }
};

// --- the working file after pass 1 -------------------------------------------

TEST_F(InventoryPass1Test, WorkingFileHoldsEveryItemInWalkOrderWithItsMarks) {
  testing::writeGoldenDatabase("walk.db", database());
  testing::Pass1Run pass(database(), launch(), true);
  generateKrtDatHdrCfgFileInfo(pass.run);
  closeKrtDatMapping(pass.run.krt);
  const std::string bytes = testsupport::readFile(path("run/krt.dat"));

  const std::uint16_t P = 1, F = 2;
  struct Expected {
    std::uint16_t kind, flags;
    std::uint32_t size;
    const char* physical;
    const char* name;
    std::uint16_t position;
    int linkTo;
  };
  const std::vector<Expected> expected = {
      {P, 0, 740, "aaaaaaaa", "$", 0, -1},
      {F, 0x0080 | 0x0100, 1260, "caaaaaaa", "$/readme.txt", 0, 7},
      {F, 0, 3128, "daaaaaaa", "$/A rather long file name for the root.txt", 0, -1},
      {P, 0, 740, "baaaaaaa", "$/Docs", 0, -1},
      {F, 0, 1428, "eaaaaaaa", "$/Docs/guide.txt", 0, -1},
      {F, 0, 1135, "faaaaaaa", "$/Docs/ShortIsLongerThanLong.txt", 0, -1},
      {F, 0x0001, 1178, "haaaaaaa", "$/Docs/old.txt", 0, -1},
      {F, 0x0080, 1260, "caaaaaaa", "$/Docs/readme.txt", 1, -1},
      {P, 0, 420, "gaaaaaaa", "$/Docs/Design notes and drawings kept here", 0, -1},
      {P, 0x0001, 548, "iaaaaaaa", "$/Old", 0, -1},
      {F, 0x0002, 1138, "jaaaaaaa", "$/Old/a.txt", 0, -1},
      {P, 0x0002, 484, "kaaaaaaa", "$/Old/Sub", 0, -1},
      {F, 0x0003, 1148, "laaaaaaa", "$/Old/Sub/b.txt", 0, -1},
      {P, 0, 420, "maaaaaaa", "$/Last", 0, -1},
  };
  std::vector<std::uint32_t> offsets;
  std::uint32_t at = 21091;
  for (const Expected& e : expected) {
    offsets.push_back(at);
    at += 55 + static_cast<std::uint32_t>(std::strlen(e.name)) + 1;
  }
  ASSERT_EQ(bytes.size(), at);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Expected& e = expected[i];
    const std::uint32_t o = offsets[i];
    const auto nameLength = static_cast<std::uint16_t>(std::strlen(e.name) + 1);
    SCOPED_TRACE(e.name);
    EXPECT_EQ(getU32(bytes, o), 47u + nameLength);
    EXPECT_EQ(bytes.substr(o + 4, 2), "Xf");
    EXPECT_EQ(getU16(bytes, o + 6), 0);
    EXPECT_EQ(getU16(bytes, o + 8), e.kind);
    EXPECT_EQ(getU16(bytes, o + 10), e.flags);
    EXPECT_EQ(getU32(bytes, o + 12), e.size);
    EXPECT_EQ(getU32(bytes, o + 16), 0u);
    EXPECT_EQ(getU16(bytes, o + 20), e.position);
    EXPECT_EQ(getU32(bytes, o + 22), e.linkTo < 0 ? 0u : offsets[e.linkTo]);
    EXPECT_EQ(getU32(bytes, o + 26), i == 0 ? 0u : offsets[i - 1]);
    EXPECT_EQ(getU32(bytes, o + 30), o + 55 + nameLength);
    EXPECT_EQ(bytes.substr(o + 34, 9), std::string(e.physical) + '\0');
    EXPECT_EQ(bytes.substr(o + 43, 8), std::string(8, '\0'));
    EXPECT_EQ(getU16(bytes, o + 51), nameLength);
    EXPECT_EQ(getU16(bytes, o + 53), 0);
    EXPECT_EQ(bytes.substr(o + 55, nameLength), std::string(e.name) + '\0');
  }
  // The info record's counts, longest name and end offset.
  EXPECT_EQ(getU32(bytes, 20801 + 8), 6u);
  EXPECT_EQ(getU32(bytes, 20801 + 12), 8u);
  EXPECT_EQ(getU32(bytes, 20801 + 16), 1u);
  EXPECT_EQ(getU32(bytes, 20801 + 20), 2u);
  EXPECT_EQ(getU16(bytes, 20801 + 24), 43);
  EXPECT_EQ(getU32(bytes, 20801 + 274), at);
  // The header as prepared: written mark set, no counts or run times yet.
  EXPECT_EQ(getU16(bytes, 8), 1);
  EXPECT_EQ(getU32(bytes, 26), 0u);
  EXPECT_EQ(getU32(bytes, 56), 0u);
  EXPECT_TRUE(failureLines(path("run/vaultaudit.log")).empty());
  EXPECT_EQ(pass.run.openFailureCount, 0u);
}

// Files are measured the plain way while no test steers the system, and
// through the record readers while one does: both give the same working file.
TEST_F(InventoryPass1Test, PlainAndGeneralMeasuringWriteTheSameWorkingFile) {
  testing::writeGoldenDatabase("walk.db", database());
  std::string plain;
  {
    testing::Pass1Run pass(database(), launch(), true);
    generateKrtDatHdrCfgFileInfo(pass.run);
    closeKrtDatMapping(pass.run.krt);
    plain = testsupport::readFile(path("run/krt.dat"));
  }
  int opens = 0;
  platform::ScopedFault passive([&opens](platform::SysOp op, const std::string&) {
    if (op == platform::SysOp::Open) ++opens;
    return platform::Fault{};
  });
  testing::Pass1Run pass(database(), launch(), true);
  generateKrtDatHdrCfgFileInfo(pass.run);
  closeKrtDatMapping(pass.run.krt);
  EXPECT_GT(opens, 0);
  EXPECT_EQ(testsupport::readFile(path("run/krt.dat")), plain);
}

// A file whose DH record runs on past the log file's first read is measured
// all the same: the record is read whole, then the data file is measured.
TEST_F(InventoryPass1Test, DHRecordLongerThanTheFirstReadIsReadWhole) {
  fixturedb::Database db;
  db.addFile(fixturedb::kRoot, "one.txt", 10);
  const fixturedb::WrittenDatabase written = fixturedb::writeDatabase(db, database());
  const fixturedb::WrittenItem& file = written.items[1];
  ASSERT_GT(file.logSize, 52u + 8u + 600u);
  std::string dataLength(4, '\0');
  dataLength[0] = static_cast<char>(600 & 0xFF);
  dataLength[1] = static_cast<char>(600 >> 8);
  fixturedb::patchBytes(file.logPath, 52, dataLength);

  testing::Pass1Run pass(database(), launch(), false);
  generateKrtDatHdrCfgFileInfo(pass.run);
  const std::vector<Record> records = mappedRecords(pass.run.krt);
  ASSERT_EQ(names(records), (std::vector<std::string>{"$", "$/one.txt"}));
  EXPECT_EQ(records[1].size, file.logSize + file.dataSize);
  EXPECT_TRUE(failureLines(path("run/vaultaudit.log")).empty());
  closeKrtDatMapping(pass.run.krt);
}

TEST_F(InventoryPass1Test, WithoutListDeletedTheDeletedItemsAreNotWalked) {
  testing::writeGoldenDatabase("walk.db", database());
  testing::Pass1Run pass(database(), launch(), false);
  generateKrtDatHdrCfgFileInfo(pass.run);
  EXPECT_EQ(names(mappedRecords(pass.run.krt)),
            (std::vector<std::string>{"$", "$/readme.txt", "$/A rather long file name for the root.txt", "$/Docs",
                                      "$/Docs/guide.txt", "$/Docs/ShortIsLongerThanLong.txt", "$/Docs/readme.txt",
                                      "$/Docs/Design notes and drawings kept here", "$/Last"}));
  closeKrtDatMapping(pass.run.krt);
}

TEST_F(InventoryPass1Test, MissingRootLeavesOnlyTheFixedBlocks) {
  fixturedb::Database db;
  db.item(fixturedb::kRoot).omitLogFile = true;
  fixturedb::writeDatabase(db, database());
  testing::Pass1Run pass(database(), launch(), false);
  generateKrtDatHdrCfgFileInfo(pass.run);
  closeKrtDatMapping(pass.run.krt);
  const std::string bytes = testsupport::readFile(path("run/krt.dat"));
  EXPECT_EQ(bytes.size(), 21091u);
  EXPECT_EQ(getU32(bytes, 20801 + 274), 21091u);
  EXPECT_EQ(failureLines(path("run/vaultaudit.log")),
            std::vector<std::string>{failureLine("aaaaaaaa", "Specified log vault_path_physical file not found.] [No such file or directory")});
  EXPECT_EQ(pass.run.openFailureCount, 1u);
}

// Sizes beyond 32 bits: the item's size is its log and data file summed
// modulo 2^32, and a data file above 2 GiB is no failure.
TEST_F(InventoryPass1Test, ItemSizesAreSummedInThirtyTwoBits) {
  fixturedb::Database db;
  db.addFile(fixturedb::kRoot, "huge.bin", 4294967296ull + 10);
  db.addFile(fixturedb::kRoot, "big.bin", 3000000000ull);
  fixturedb::writeDatabase(db, database());
  testing::Pass1Run pass(database(), launch(), false);
  generateKrtDatHdrCfgFileInfo(pass.run);
  std::vector<Record> records = mappedRecords(pass.run.krt);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].size, 1128u + 10);
  EXPECT_EQ(records[2].size, 1128u + 3000000000u);
  EXPECT_EQ(pass.run.openFailureCount, 0u);
  closeKrtDatMapping(pass.run.krt);
}

// --- children the walk must refuse -------------------------------------------

// $/A and $/C below the root, $/A/B below $/A; `damage` may add or change
// entries. The walk after a refusal goes on at the next subproject above.
struct RefusalCase {
  const char* name;
  std::function<void(fixturedb::Database&, fixturedb::ItemId a, fixturedb::ItemId b)> model;
  std::function<void(const fixturedb::WrittenDatabase&)> damage;
  std::vector<std::string> records;
  std::vector<std::string> failures;   // physical name and explanation, in pairs
};

class InventoryPass1RefusalTest : public InventoryPass1Test, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(InventoryPass1RefusalTest, IsLoggedCountedAndEndsOnlyThatProjectsWalk) {
  const RefusalCase& c = GetParam();
  fixturedb::Database db;
  fixturedb::ItemId a = db.addProject(fixturedb::kRoot, "A");            // baaaaaaa
  db.addFile(a, "one.txt", 1);                                             // caaaaaaa
  db.addFile(a, "two.txt", 2);                                             // daaaaaaa
  fixturedb::ItemId b = db.addProject(a, "B");                             // eaaaaaaa
  db.addProject(fixturedb::kRoot, "C");                                    // faaaaaaa
  if (c.model) c.model(db, a, b);
  fixturedb::WrittenDatabase written = fixturedb::writeDatabase(db, database());
  if (c.damage) c.damage(written);

  testing::Pass1Run pass(database(), launch(), false);
  generateKrtDatHdrCfgFileInfo(pass.run);
  EXPECT_EQ(names(mappedRecords(pass.run.krt)), c.records);
  std::vector<std::string> expected;
  for (std::size_t i = 0; i + 1 < c.failures.size(); i += 2)
    expected.push_back(failureLine(c.failures[i], testing::replaceAll(testsupport::nativePaths(c.failures[i + 1], {"@DB@"}), "@DB@", database())));
  EXPECT_EQ(failureLines(path("run/vaultaudit.log")), expected);
  EXPECT_EQ(pass.run.openFailureCount, expected.size());
  closeKrtDatMapping(pass.run.krt);
}

const std::vector<std::string> kAllRecords = {"$", "$/A", "$/A/one.txt", "$/A/two.txt", "$/A/B", "$/C"};
const char* kCycle = "Project already on the walk path above it (a cycle in the project tree).";
const char* kJPUnread = "Joint Project (JP) record not found in physical file";

// The data file of $/A with its second entry (two.txt) changed.
void patchSecondEntryOfA(const fixturedb::WrittenDatabase& w, std::size_t at, const std::string& bytes) {
  const fixturedb::WrittenItem& a = w.items[1];
  fixturedb::patchBytes(a.dataPath, a.entryOffsets[1] + at, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Walk, InventoryPass1RefusalTest,
    ::testing::Values(
        RefusalCase{"Sound", nullptr, nullptr, kAllRecords, {}},
        RefusalCase{"ChildNamesItsParent",
                    [](fixturedb::Database& db, fixturedb::ItemId a, fixturedb::ItemId b) { db.share(a, b); }, nullptr,
                    kAllRecords, {"baaaaaaa", kCycle}},
        RefusalCase{"ChildNamesTheRoot",
                    [](fixturedb::Database& db, fixturedb::ItemId, fixturedb::ItemId b) {
                      db.share(fixturedb::kRoot, b);
                    },
                    nullptr, kAllRecords, {"aaaaaaaa", kCycle}},
        RefusalCase{"ProjectNamesItself",
                    [](fixturedb::Database& db, fixturedb::ItemId, fixturedb::ItemId b) { db.share(b, b); }, nullptr,
                    kAllRecords, {"eaaaaaaa", kCycle}},
        RefusalCase{"ZeroDataLength", nullptr,
                    [](const fixturedb::WrittenDatabase& w) { patchSecondEntryOfA(w, 0, std::string(4, '\0')); },
                    {"$", "$/A", "$/A/one.txt", "$/C"}, {"baaaaaaa", kJPUnread}},
        RefusalCase{"UnknownRecordType", nullptr,
                    [](const fixturedb::WrittenDatabase& w) { patchSecondEntryOfA(w, 4, "Zz"); },
                    {"$", "$/A", "$/A/one.txt", "$/C"}, {"baaaaaaa", kJPUnread}},
        RefusalCase{"RecordRunsPastTheEnd", nullptr,
                    [](const fixturedb::WrittenDatabase& w) {
                      fixturedb::truncateFile(w.items[1].dataPath, w.items[1].entryOffsets[1] + 30);
                    },
                    {"$", "$/A", "$/A/one.txt", "$/C"}, {"baaaaaaa", kJPUnread}},
        RefusalCase{"RecordTooShortForItsFields", nullptr,
                    [](const fixturedb::WrittenDatabase& w) {
                      std::string shortRecord(4, '\0');
                      shortRecord[0] = 20;
                      patchSecondEntryOfA(w, 0, shortRecord);
                    },
                    {"$", "$/A", "$/A/one.txt", "$/C"}, {"baaaaaaa", "Joint Project (JP) record too short."}},
        // A partial marker at the very end ends the records; those that the
        // DH record announces and the file lacks are a failure of the project.
        RefusalCase{"PartialMarkerAtTheEnd", nullptr,
                    [](const fixturedb::WrittenDatabase& w) {
                      fixturedb::truncateFile(w.items[1].dataPath, w.items[1].entryOffsets[1] + 5);
                    },
                    {"$", "$/A", "$/A/one.txt", "$/C"},
                    {"baaaaaaa", "Data file @DB@/b/baaaaaaa.a ends after 1 of its 3 JP records."}},
        RefusalCase{"PhysicalNameNotLetters", nullptr,
                    [](const fixturedb::WrittenDatabase& w) { patchSecondEntryOfA(w, 54, "daa/aaaa"); },
                    {"$", "$/A", "$/A/one.txt", "$/C"}, {"daa/aaaa", "Physical name not valid."}},
        RefusalCase{"PhysicalNameInUpperCase", nullptr,
                    [](const fixturedb::WrittenDatabase& w) { patchSecondEntryOfA(w, 54, "DAAAAAAA"); },
                    kAllRecords, {}},
        RefusalCase{"DataFileLetterNotAOrB",
                    [](fixturedb::Database& db, fixturedb::ItemId, fixturedb::ItemId) {
                      db.item(3).dataFileLetter = 'c';
                    },
                    nullptr, {"$", "$/A", "$/A/one.txt", "$/C"}, {"daaaaaaa", "Data file letter not 'a' or 'b'."}},
        RefusalCase{"FileWithoutDataFile",
                    [](fixturedb::Database& db, fixturedb::ItemId, fixturedb::ItemId) {
                      db.item(3).omitDataFile = true;
                    },
                    nullptr, {"$", "$/A", "$/A/one.txt", "$/C"},
                    {"daaaaaaa", "Unable to open in read-mode data file logical (physical).] [No such file or directory"}},
        RefusalCase{"MissingDataFile",
                    [](fixturedb::Database& db, fixturedb::ItemId, fixturedb::ItemId b) {
                      db.item(b).omitDataFile = true;
                    },
                    nullptr, {"$", "$/A", "$/A/one.txt", "$/A/two.txt", "$/C"},
                    {"eaaaaaaa", "Unable to open in read-mode data file logical (physical).] [No such file or directory"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A file's data file that not every user may read is measured by opening it,
// as the walk opens data files: it is measured when the open succeeds and
// fails the holding project's walk when it does not.
TEST_F(InventoryPass1Test, DataFileNotReadableByAllIsMeasuredByOpeningIt) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("permissions");
  fixturedb::Database db;
  fixturedb::ItemId a = db.addProject(fixturedb::kRoot, "A");
  db.addFile(a, "one.txt", 1000);
  db.addFile(a, "two.txt", 2000);
  fixturedb::WrittenDatabase written = fixturedb::writeDatabase(db, database());
  const std::string twoData = written.items[3].dataPath;

  std::vector<Record> readable;
  {
    testing::Pass1Run pass(database(), launch(), false);
    generateKrtDatHdrCfgFileInfo(pass.run);
    readable = mappedRecords(pass.run.krt);
    closeKrtDatMapping(pass.run.krt);
  }
  std::filesystem::permissions(twoData, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  {
    testing::Pass1Run pass(database(), launch(), false);
    generateKrtDatHdrCfgFileInfo(pass.run);
    std::vector<Record> ownerOnly = mappedRecords(pass.run.krt);
    ASSERT_EQ(ownerOnly.size(), readable.size());
    for (std::size_t i = 0; i < readable.size(); ++i) EXPECT_EQ(ownerOnly[i].size, readable[i].size) << readable[i].name;
    EXPECT_EQ(pass.run.openFailureCount, 0u);
    closeKrtDatMapping(pass.run.krt);
  }

  std::filesystem::permissions(twoData, std::filesystem::perms::none);
  if (platform::File::open(twoData, platform::OpenMode::ReadBinary).isOpen())
    GTEST_SKIP() << "running with rights that read any file";
  testing::Pass1Run pass(database(), launch(), false);
  generateKrtDatHdrCfgFileInfo(pass.run);
  EXPECT_EQ(names(mappedRecords(pass.run.krt)), (std::vector<std::string>{"$", "$/A", "$/A/one.txt"}));
  EXPECT_EQ(failureLines(path("run/vaultaudit.log")),
            (std::vector<std::string>{
                failureLine(written.items[3].physical,
                            "Unable to open in read-mode data file logical (physical).] [Permission denied")}));
  EXPECT_EQ(pass.run.openFailureCount, 1u);
  closeKrtDatMapping(pass.run.krt);
}

// A logical name must fit the working file's 16-bit name length: the
// project or file whose path would not fit fails like an item that cannot be
// opened.
class InventoryPass1TooLongTest : public InventoryPass1Test, public ::testing::WithParamInterface<bool> {};

TEST_P(InventoryPass1TooLongTest, LogicalPathTooLongForTheWorkingFileFailsThatItem) {
  const bool lastIsFile = GetParam();
  fixturedb::Database db;
  fixturedb::ItemId parent = fixturedb::kRoot;
  const std::string name(255, 'n');
  for (int level = 1; level <= 255; ++level) parent = db.addProject(parent, name);
  if (lastIsFile) db.addFile(parent, name, 1);
  else db.addProject(parent, name);
  fixturedb::WrittenDatabase written = fixturedb::writeDatabase(db, database());
  testing::Pass1Run pass(database(), launch(), false);
  generateKrtDatHdrCfgFileInfo(pass.run);
  // Levels 1 to 255 fit (1 + 255 * 256 characters); the item at level 256
  // would not.
  std::vector<Record> records = mappedRecords(pass.run.krt);
  ASSERT_EQ(records.size(), 256u);
  EXPECT_EQ(records.back().name.size(), 1u + 256 * 255);
  EXPECT_EQ(getU16(getSPFInfo(pass.run.krt) + krt::info::kLongestName), 1 + 256 * 255 + 1);
  EXPECT_EQ(failureLines(path("run/vaultaudit.log")),
            std::vector<std::string>{failureLine(written.items[256].physical, "Logical path too long.")});
  EXPECT_EQ(pass.run.openFailureCount, 1u);
  closeKrtDatMapping(pass.run.krt);
}

INSTANTIATE_TEST_SUITE_P(Walk, InventoryPass1TooLongTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "File" : "Subproject"); });

// --- the table of listed projects ---------------------------------------------

// Names that differ only in their first letters, as a database assigns them,
// fill the table past several of its growths; every one keeps the path it
// was listed at, and a second listing does not replace it.
TEST(InventoryListedProjects, FindsEveryListedProjectWithItsFirstPath) {
  ListedProjects listed;
  std::vector<std::uint64_t> keys;
  for (int i = 0; i < 5000; ++i) {
    std::string name = "aaaaaaaa";
    name[0] = static_cast<char>('a' + i % 26);
    name[1] = static_cast<char>('a' + i / 26 % 26);
    name[2] = static_cast<char>('a' + i / 676 % 26);
    keys.push_back(physicalNameKey(name));
    listed.add(keys.back(), "$/p" + std::to_string(i));
  }
  listed.add(keys[7], "$/again");
  EXPECT_EQ(listed.size(), 5000u);
  for (int i = 0; i < 5000; ++i) {
    const std::optional<std::string_view> path = listed.find(keys[static_cast<std::size_t>(i)]);
    ASSERT_TRUE(path.has_value()) << i;
    EXPECT_EQ(*path, "$/p" + std::to_string(i));
  }
  EXPECT_EQ(listed.find(physicalNameKey("zzzzzzzz")), std::nullopt);
  // Upper and lower case name one project.
  EXPECT_EQ(listed.find(physicalNameKey("BAAAAAAA")), "$/p1");
}

TEST(InventoryListedProjects, AnEmptyNameIsNeverListed) {
  ListedProjects listed;
  EXPECT_EQ(listed.find(0), std::nullopt);
  listed.add(physicalNameKey("aaaaaaaa"), "$");
  listed.add(physicalNameKey(""), "$/nameless");
  EXPECT_EQ(listed.find(physicalNameKey("")), std::nullopt);
  EXPECT_EQ(listed.size(), 1u);
}

}  // namespace
}  // namespace inventory

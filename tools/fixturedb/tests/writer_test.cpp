// The writer on disk: a small modelled database read back byte by byte, a
// sparse large file, the generator, and the vaultfixture command.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <sstream>
#include <set>
#include <string>

#include "tools/fixturedb/fixturedb.h"
#include "tools/testsupport/testsupport.h"

namespace {

using namespace fixturedb;
using testsupport::TempDirTest;

using platform::getU16;
using platform::getU32;
// Reads up to the first NUL at or after the offset, so a fixed-width field gives its text only
// while a NUL ends it; the offset must not lie past the end of the bytes.
std::string textAt(const std::string& b, std::size_t at) { return std::string(b.c_str() + at); }

// The records of a file from an offset on: (type, offset) pairs.
std::vector<std::pair<std::string, std::size_t>> recordsOf(const std::string& bytes, std::size_t at) {
  // Each record starts with 8 bytes: a 32-bit data length, then the two-letter type at +4. The
  // walk steps by length + 8, so a record with no data advances it by 8.
  std::vector<std::pair<std::string, std::size_t>> out;
  while (at + 8 <= bytes.size()) {
    out.emplace_back(bytes.substr(at + 4, 2), at);
    at += getU32(bytes, at) + 8;
  }
  // A length that runs past the end, or fewer than 8 bytes left over, leaves the position
  // different from the size. EXPECT is used because ASSERT needs a function returning void.
  EXPECT_EQ(at, bytes.size()) << "the last record ends at the end of the file";
  return out;
}

class FixtureDbWriter : public TempDirTest {};

TEST_F(FixtureDbWriter, SmallDatabaseReadsBackAsModelled) {
  Database db = parseDescription(
      "file $/readme.txt size=100\n"
      "project $/Src letter=b\n"
      "file \"$/Src/A rather long name for a source file.c\" size=70000 kind=2\n"
      "project $/Src/Old deleted\n"
      "file $/Src/Old/x.c size=3 deleted=3\n"
      "share $/readme.txt $/Src\n");
  WrittenDatabase w = writeDatabase(db, path("data"));
  std::string dir = path("data");
  // Six items can start with at most six different letters, so the other directories come from
  // allLetterDirectories in the default options.
  for (char c = 'a'; c <= 'z'; ++c) EXPECT_TRUE(std::filesystem::is_directory(dir + "/" + std::string(1, c)));

  // Physical names in line order; the root is aaaaaaaa.
  EXPECT_EQ(w.items[kRoot].physical, "aaaaaaaa");
  // Item ids index both the database and w.items, which is how a logical path leads to what was
  // written for it.
  ItemId readme = *db.find("$/readme.txt"), src = *db.find("$/Src"), longFile = *db.find("$/Src/A rather long name for a source file.c");
  EXPECT_EQ(w.items[readme].physical, "baaaaaaa");
  EXPECT_EQ(w.items[src].physical, "caaaaaaa");

  // The root: log file with header and DH, data file with two JP records.
  std::string rootLog = readBytes(dir + "/a/aaaaaaaa");
  // 52 bytes of file header plus a DH record of 368 bytes, its 8-byte record header included.
  EXPECT_EQ(rootLog.size(), 420u);
  // The log header holds 1 for a project here; the shared file's log further down holds 2.
  EXPECT_EQ(getU16(rootLog, 32), 1u);
  EXPECT_EQ(rootLog.substr(52 + 4, 2), "DH");
  EXPECT_EQ(rootLog[52 + 55], 'a');
  // The JP count in the DH record covers direct entries only: readme.txt and Src. What lies in Src
  // is counted there.
  EXPECT_EQ(getU16(rootLog, 52 + 360), 2u);
  std::string rootData = readBytes(dir + "/a/aaaaaaaa.a");
  auto records = recordsOf(rootData, 0);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(textAt(rootData, 14), "readme.txt");
  // Offsets in a JP record count from its record header: type at +8 (2 file, 1 project), deleted
  // flag at +10, short name at +14, names.dat offset at +48, physical name at +54.
  EXPECT_EQ(getU16(rootData, 8), 2u);
  EXPECT_EQ(textAt(rootData, 54), "baaaaaaa");
  std::size_t second = records[1].second;
  EXPECT_EQ(getU16(rootData, second + 8), 1u);
  EXPECT_EQ(textAt(rootData, second + 54), "caaaaaaa");
  // entryOffsets gives the start of each JP record in the project's data file, so the first is 0
  // and the second is where the record walk found it.
  EXPECT_EQ(w.items[kRoot].entryOffsets, (std::vector<std::uint32_t>{0, static_cast<std::uint32_t>(second)}));

  // $/Src: data file letter b, project path "$/", the shared file last.
  std::string srcLog = readBytes(dir + "/c/caaaaaaa");
  EXPECT_EQ(srcLog[52 + 55], 'b');
  EXPECT_EQ(textAt(srcLog, 52 + 88), "$/");
  // The letter is the extension of the one data file a project has, so letter=b must leave no .a
  // file.
  EXPECT_FALSE(std::filesystem::exists(dir + "/c/caaaaaaa.a"));
  std::string srcData = readBytes(dir + "/c/caaaaaaa.b");
  auto srcRecords = recordsOf(srcData, 0);
  // The long-named file, Old and the shared readme.txt, in the order of the description; x.c
  // belongs to Old and has its record in that project's data file.
  ASSERT_EQ(srcRecords.size(), 3u);
  EXPECT_EQ(textAt(srcData, srcRecords[2].second + 54), "baaaaaaa");
  EXPECT_EQ(getU16(srcData, srcRecords[1].second + 10), 1u);   // Old is deleted
  // Below the first level the path has no trailing slash: "$/" for a child of the root, but
  // "$/Src" for a child of Src.
  EXPECT_EQ(textAt(readBytes(w.items[*db.find("$/Src/Old")].logPath), 52 + 88), "$/Src");

  // The long name: both the DH and the JP record point at its names.dat entry.
  std::uint32_t offset = getU32(srcData, srcRecords[0].second + 48);
  // names.dat begins with its header record, so an entry for a name cannot start at 0.
  EXPECT_NE(offset, 0u);
  EXPECT_EQ(offset, w.items[longFile].namesOffset);
  // Blanks become underscores and the name is cut to 33 characters: from +14 they end at +47,
  // where the NUL stands just before the offset field at +48.
  EXPECT_EQ(textAt(srcData, srcRecords[0].second + 14), "A_rather_long_name_for_a_source_f");
  std::string names = readBytes(dir + "/names.dat");
  EXPECT_EQ(names.size(), w.namesSize);
  // The 2 is the kind=2 of the description, stored at +8 of the entry; the name itself starts at
  // +20.
  EXPECT_EQ(getU16(names, offset + 8), 2u);
  EXPECT_EQ(textAt(names, offset + 20), "A rather long name for a source file.c");
  EXPECT_EQ(getU32(readBytes(w.items[longFile].logPath), 52 + 48), offset);
  // Called only for the check inside it, that the records fill names.dat exactly to its end.
  recordsOf(names, 0);

  // The shared file: one PF record per holding project, 676 bytes after the DH.
  std::string readmeLog = readBytes(dir + "/b/baaaaaaa");
  EXPECT_EQ(getU16(readmeLog, 32), 2u);
  auto logRecords = recordsOf(readmeLog, 52);
  // DH, one record of 676 bytes, then a PF for the root and one for Src. The first PF therefore
  // starts at 52 + 368 + 676 = 1096.
  ASSERT_EQ(logRecords.size(), 4u);
  EXPECT_EQ(logRecords[2].first, "PF");
  EXPECT_EQ(logRecords[2].second, 52u + 368 + 676);
  // A PF record holds the physical name of the holding project at +12, in the order of the item's
  // parents: the original place first, then the share.
  EXPECT_EQ(textAt(readmeLog, logRecords[2].second + 12), "aaaaaaaa");
  EXPECT_EQ(textAt(readmeLog, logRecords[3].second + 12), "caaaaaaa");
  EXPECT_EQ(w.items[readme].logSize, fileLogSize(2));

  // File contents: the size asked for.
  EXPECT_EQ(std::filesystem::file_size(w.items[readme].dataPath), 100u);
  // 70000 is more than the 65536-byte fill pattern, so content that is written out takes two
  // chunks, 65536 and 4464 bytes.
  EXPECT_EQ(std::filesystem::file_size(w.items[longFile].dataPath), 70000u);
  EXPECT_EQ(w.items[longFile].dataSize, 70000u);
}

TEST_F(FixtureDbWriter, LargeFilesAreSparseAndMissingFilesAreLeftOut) {
  Database db = parseDescription(
      "file $/big.iso size=5000000000\n"
      "file $/nolog.c size=4 missing=log\n"
      "project $/nodata missing=data\n");
  // Written in full, five gigabytes would not fit the test's disk.
  WrittenDatabase w = writeDatabase(db, path("data"));
  // Items are numbered in line order after the root, so big.iso is 1. Its size is above 4294967296
  // and must stay 64 bits wide all the way; file_size reports the length, not the disk space used.
  EXPECT_EQ(std::filesystem::file_size(w.items[1].dataPath), 5000000000u);
  // writeItem sets both paths before it looks at the omit flags, so the path of a file left out
  // can still be asked for.
  EXPECT_FALSE(std::filesystem::exists(w.items[2].logPath));
  EXPECT_TRUE(std::filesystem::exists(w.items[2].dataPath));
  EXPECT_TRUE(std::filesystem::exists(w.items[3].logPath));
  EXPECT_FALSE(std::filesystem::exists(w.items[3].dataPath));
}

TEST_F(FixtureDbWriter, DamagePiecesChangeFilesInPlace) {
  Database db;
  ItemId file = db.addFile(kRoot, "a.c", 0);
  WrittenDatabase w = writeDatabase(db, path("data"));
  // A reference into w.items, valid only as long as w lives and the vector is not resized.
  const std::string& log = w.items[file].logPath;
  patchBytes(log, 0, "Xecord");
  EXPECT_EQ(readBytes(log).substr(0, 6), "Xecord");
  truncateFile(log, 40);
  EXPECT_EQ(readBytes(log).size(), 40u);
  // A record with no data is just its 8-byte header, which takes the file from 40 to 48 bytes.
  appendBytes(log, recordWithDataLen("Zz", 0, ""));
  EXPECT_EQ(readBytes(log).size(), 48u);
  // A missing file throws instead of reading as empty, so a comparison of contents cannot pass
  // because a file was never written.
  EXPECT_THROW(readBytes(path("none")), Error);
}

TEST(FixtureDbGenerator, SameSeedSameDatabaseWithinTheLimits) {
  GeneratorSettings s;
  s.projects = 300;
  s.files = 3000;
  s.maxDepth = 4;
  s.longNamePercent = 10;
  s.sharedPercent = 5;
  s.deletedPercent = 5;
  s.seed = 7;
  Database a = generateDatabase(s), b = generateDatabase(s);
  // The root is an item too: 1 + 300 + 3000.
  ASSERT_EQ(a.size(), 3301u);
  ASSERT_EQ(b.size(), a.size());
  std::size_t projects = 0, shared = 0, longNames = 0, deleted = 0, entries = 0;
  for (ItemId id = 0; id < a.size(); ++id) {
    const Item& item = a.item(id);
    EXPECT_EQ(item.logicalPath, b.item(id).logicalPath);
    projects += item.kind == ItemKind::Project;
    shared += item.parents.size() > 1;
    longNames += longNameOf(item).has_value();
    entries += item.entries.size();
    // The deleted flag belongs to the entry, not to the item, so a shared file can be deleted in
    // one project and present in another.
    for (const Entry& e : item.entries) deleted += e.deletedFlag != 0;
    if (item.kind == ItemKind::Project) {
      int depth = 0;
      // Climbs by the first parent up to the root and must stop there, because the root has no
      // parents and front() on an empty vector is undefined.
      for (ItemId up = id; up != kRoot; up = a.item(up).parents.front()) ++depth;
      EXPECT_LE(depth, 4);
    }
  }
  EXPECT_EQ(projects, 301u);
  // Five percent of 3000 files. The percentages are chances drawn per item, hence a tolerance
  // instead of an exact count.
  EXPECT_NEAR(static_cast<double>(shared), 150.0, 60.0);
  // Projects get long names as well as files: ten percent of 3300.
  EXPECT_NEAR(static_cast<double>(longNames), 330.0, 90.0);
  EXPECT_NEAR(static_cast<double>(deleted), entries * 0.05, 70.0);
  s.seed = 8;
  Database c = generateDatabase(s);
  bool differs = false;
  // Starts at 1 because the root has the same path under every seed, and ends at the first path
  // that differs.
  for (ItemId id = 1; id < c.size() && !differs; ++id) differs = c.item(id).logicalPath != a.item(id).logicalPath;
  EXPECT_TRUE(differs);
}

TEST_F(FixtureDbWriter, ThreadsWriteTheSameBytesAsOneWriter) {
  GeneratorSettings s;
  s.projects = 60;
  s.files = 600;
  s.longNamePercent = 20;
  s.sharedPercent = 10;
  // writeDatabase takes its database by non-const reference and allocates names in it, so each run
  // gets its own copy from the same settings.
  Database one = generateDatabase(s), many = generateDatabase(s);
  WriteOptions single, threaded;
  single.threads = 1;
  // Set explicitly because the automatic choice is one thread below 4096 items. With three, the
  // first thread owns the directories a, d, g and so on, the second b, e, h.
  threaded.threads = 3;
  WrittenDatabase a = writeDatabase(one, path("one"), single);
  WrittenDatabase b = writeDatabase(many, path("many"), threaded);
  ASSERT_EQ(a.items.size(), b.items.size());
  std::size_t compared = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path("one"))) {
    if (!entry.is_regular_file()) continue;
    std::string relative = std::filesystem::relative(entry.path(), path("one")).string();
    // A file absent from the second tree makes readBytes throw, which fails the test as well.
    ASSERT_EQ(readBytes(entry.path().string()), readBytes(path("many/" + relative))) << relative;
    ++compared;
  }
  // names.dat, then a log file and a data file for each of 1 + 60 + 600 = 661 items: 1323 files.
  EXPECT_EQ(compared, 1 + 2 * 661u);
  for (std::size_t i = 0; i < a.items.size(); ++i) EXPECT_EQ(a.items[i].entryOffsets, b.items[i].entryOffsets);
}

TEST_F(FixtureDbWriter, ServerTreeHoldsUserFileAndUserFolders) {
  ServerTree tree;
  tree.users = {UserFields{"admin"}, UserFields{"jdoe"}};
  // Three states of ss.ini: with text, present but empty, and absent. An empty string still
  // creates the file; nullopt leaves only the folder.
  tree.folders = {UserFolder{"admin", "[ss]\r\n"}, UserFolder{"jdoe", std::string()}, UserFolder{"nofile", std::nullopt}};
  WrittenServer w = writeServerTree(tree, path("server"));
  EXPECT_EQ(w.dataDirectory, path(testsupport::nativePath("server/data")));
  EXPECT_EQ(w.usersDirectory, path(testsupport::nativePath("server/users")));
  EXPECT_EQ(w.userFilePath, path(testsupport::nativePath("server/data/um.dat")));
  EXPECT_EQ(readBytes(w.userFilePath), userFile(tree.users));
  EXPECT_EQ(readBytes(path("server/users/admin/ss.ini")), "[ss]\r\n");
  EXPECT_EQ(readBytes(path("server/users/jdoe/ss.ini")), "");
  EXPECT_TRUE(std::filesystem::is_directory(path("server/users/nofile")));
  EXPECT_FALSE(std::filesystem::exists(path("server/users/nofile/ss.ini")));

  ServerTree bare;
  bare.omitUserFile = true;
  writeServerTree(bare, path("bare"));
  EXPECT_TRUE(std::filesystem::is_directory(path("bare/users")));
  EXPECT_FALSE(std::filesystem::exists(path("bare/data/um.dat")));
  // The directories already exist from the call before, which makeDirectories accepts, so the
  // error comes from the slash: joined to a path, "a/b" would name a nested folder.
  bare.folders = {UserFolder{"a/b", std::nullopt}};
  EXPECT_THROW(writeServerTree(bare, path("bare")), Error);
}

class FixtureDbCommand : public TempDirTest {};

TEST_F(FixtureDbCommand, BuildsTheSampleAndRefusesAFullDirectory) {
  std::ostringstream out, err;
  std::string sample = std::string(VAULT_SOURCE_DIR) + "/tools/sample/sample-database.txt";
  // The relative "db" is resolved against the directory passed last, not the working directory of
  // the test process.
  EXPECT_EQ(runVaultFixture({"build", sample, "db"}, out, err, dir_.path()), 0) << err.str();
  EXPECT_NE(out.str().find("projects"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(path("db/names.dat")));
  EXPECT_TRUE(std::filesystem::exists(path("db/a/aaaaaaaa.a")));
  // Fresh streams, so that the message searched for can only come from the second run.
  std::ostringstream out2, err2;
  EXPECT_EQ(runVaultFixture({"build", sample, "db"}, out2, err2, dir_.path()), 1);
  EXPECT_NE(err2.str().find("not an empty directory"), std::string::npos);
}

struct UsageCase {
  std::vector<std::string> args;
  int exitCode;
};

// GoogleTest finds this by argument-dependent lookup to print a failing case, so it must stay in
// the namespace of UsageCase.
void PrintTo(const UsageCase& c, std::ostream* os) {
  for (const std::string& a : c.args) *os << a << " ";
  *os << "-> " << c.exitCode;
}

class FixtureDbCommandUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(FixtureDbCommandUsage, ExitCodes) {
  testsupport::TempDir dir;
  // Written for every row, though only the last row reads it.
  testsupport::writeFile(dir / "bad.txt", "file $/x size=oops\n");
  std::ostringstream out, err;
  EXPECT_EQ(runVaultFixture(GetParam().args, out, err, dir.path()), GetParam().exitCode) << err.str();
  // Exit code 2 means the arguments were wrong and the usage text is shown; 1 means the arguments
  // were accepted but the work failed, here with the file, line and word at fault.
  if (GetParam().exitCode == 2) {
    EXPECT_NE(err.str().find("usage:"), std::string::npos);
  } else {
    EXPECT_NE(err.str().find("bad.txt: line 1: size=oops"), std::string::npos);
  }
}

// In turn: no command, a missing target directory, a value that is no number, a percentage above
// 100, an unknown setting, and a description that does not parse.
INSTANTIATE_TEST_SUITE_P(Table, FixtureDbCommandUsage,
                         ::testing::Values(UsageCase{{}, 2}, UsageCase{{"build", "x"}, 2},
                                           UsageCase{{"generate", "g", "projects=ten"}, 2},
                                           UsageCase{{"generate", "g", "long=101"}, 2},
                                           UsageCase{{"generate", "g", "colour=1"}, 2},
                                           UsageCase{{"build", "bad.txt", "db"}, 1}));

TEST_F(FixtureDbCommand, BuiltProgramGeneratesADatabase) {
  auto result = testsupport::runProgram(testsupport::programPath("vaultfixture"),
                                        {"generate", "gen", "projects=20", "files=200", "depth=3", "seed=5"},
                                        dir_.path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The summary counts the root among the projects, so projects=20 is reported as 21.
  EXPECT_NE(result.out.find("21 projects, 200 files"), std::string::npos) << result.out;
  EXPECT_TRUE(std::filesystem::exists(path("gen/a/aaaaaaaa")));
}

TEST_F(FixtureDbCommand, TwoRunsInOneProcessGiveTheSameSummary) {
  const std::vector<std::string> args = {"generate", "gen", "projects=5", "files=20", "seed=3"};
  std::string first;
  // Both runs share the process, so state kept from the first would show in the second one's
  // summary. Separate directories are needed because a target that is not empty is refused.
  for (const char* where : {"one", "two"}) {
    testsupport::makeDirectories(path(where));
    std::ostringstream out, err;
    EXPECT_EQ(runner::runProgram({"vaultfixture", runVaultFixture}, args, out, err, path(where)), fixtureDone);
    EXPECT_EQ(err.str(), "");
    // The directory masked as it stands, whatever its separators.
    const std::string summary = testsupport::maskText(out.str(), path(where), "<dir>");
    // The first pass stores the summary and compares it with itself; the second pass is the real
    // comparison.
    if (first.empty()) first = summary;
    EXPECT_EQ(summary, first);
  }
  EXPECT_NE(first.find("written to <dir>" + testsupport::nativePath("/gen") + "\n"), std::string::npos) << first;
}

TEST_F(FixtureDbCommand, BuiltProgramOnAConsoleThatCannotBeWrittenFails) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/dev/full");
  // /dev/full accepts an open but fails writes with "no space left", which stands in for a console
  // that cannot be written.
  auto result = testsupport::runProgramWithConsole(testsupport::programPath("vaultfixture"),
                                                   {"generate", "gen", "projects=2", "files=3"}, dir_.path(),
                                                   "/dev/full");
  EXPECT_EQ(result.exitCode, runner::kConsoleWriteFailed);
  EXPECT_EQ(result.err, "vaultfixture: ERROR : the console output could not be written\n");
}

TEST_F(FixtureDbCommand, UsersWritesTheUserFile) {
  std::ostringstream out, err;
  EXPECT_EQ(runVaultFixture({"users", "data", "admin", "jdoe"}, out, err, dir_.path()), fixtureDone) << err.str();
  EXPECT_EQ(out.str(), "vaultfixture: 2 users written to " + path(testsupport::nativePath("data/um.dat")) + "\n");
  EXPECT_EQ(readBytes(path("data/um.dat")), userFile({UserFields{"admin"}, UserFields{"jdoe"}}));
  std::ostringstream out2, err2;
  // At least one user name is required after the directory.
  EXPECT_EQ(runVaultFixture({"users", "data"}, out2, err2, dir_.path()), 2);
}

// rights over a generated database: every user gets distinct projects of the
// database, the same ones for the same seed, and um.dat points at each
// user's first block.
TEST_F(FixtureDbCommand, RightsGrantDistinctProjectsOfTheDatabase) {
  std::ostringstream out, err;
  ASSERT_EQ(runVaultFixture({"generate", "db", "projects=30", "files=50", "seed=3"}, out, err, dir_.path()), 0);
  const std::vector<std::string> projects = projectPhysicalNames(path("db"));
  EXPECT_EQ(projects.size(), 31u);
  // The root's name sorts first; the list must be in ascending order for the binary_search below.
  EXPECT_EQ(projects.front(), "aaaaaaaa");
  ASSERT_EQ(runVaultFixture({"rights", "db", "users=4", "grants=10", "seed=9"}, out, err, dir_.path()), 0)
      << err.str();
  // Users, grants and seed in that order, matching users=4 grants=10 seed=9 above. The same model
  // is rebuilt here to predict the bytes the command wrote.
  const RightsModel model = generateRights(projects, {4, 10, 9});
  ASSERT_EQ(model.users.size(), 4u);
  for (const RightsUser& user : model.users) {
    std::set<std::string> distinct;
    for (const RightsGrant& grant : user.grants) distinct.insert(grant.physical);
    // A project granted twice to one user would make the set smaller than 10.
    EXPECT_EQ(distinct.size(), 10u);
    for (const std::string& name : distinct) EXPECT_TRUE(std::binary_search(projects.begin(), projects.end(), name));
  }
  const WrittenRights expected = composeRightsFile(model);
  EXPECT_EQ(readBytes(path("db/rights.dat")), expected.bytes);
  std::vector<UserFields> users = generatedUsers(4);
  // Ties the two files together: each user record carries the offset in rights.dat of that user's
  // first block, so the offsets must be filled in before userFile composes the bytes.
  for (std::size_t i = 0; i < users.size(); ++i) users[i].rightsOffset = expected.firstBlockOffset(i);
  // Generated names count from 1 with four digits, so index 3 is user0004.
  EXPECT_EQ(users[3].name, "user0004");
  EXPECT_EQ(readBytes(path("db/um.dat")), userFile(users));
  EXPECT_EQ(runVaultFixture({"rights", "db", "users=x"}, out, err, dir_.path()), 2);
}

}  // namespace

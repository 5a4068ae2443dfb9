#include "rights/grantlist.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/text.h"
#include "tools/fixturedb/fixturedb.h"
#include "tools/testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;
using fixturedb::EntryOptions;
using fixturedb::ItemOptions;
using fixturedb::kRoot;
using fixturedb::RightsGrant;
using fixturedb::RightsModel;
using fixturedb::RightsUser;
using fixturedb::UserFields;

constexpr int kSuccess = rights::kGrantlistSuccess;
constexpr int kUsage = rights::kGrantlistUsage;
constexpr int kReportWriteFailed = rights::kGrantlistReportWriteFailed;
constexpr int kUserFileOpen = rights::kGrantlistUserFileOpen;
constexpr int kRightsFileOpen = rights::kGrantlistRightsFileOpen;
constexpr int kNamesFileOpen = rights::kGrantlistNamesFileOpen;
constexpr int kHeaderRecordRead = rights::kGrantlistHeaderRecordRead;
constexpr int kRightsChainDamaged = rights::kGrantlistRightsChainDamaged;
constexpr int kRightsBlockRead = rights::kGrantlistRightsBlockRead;

std::string expectedFile(const std::string& name) {
  return testsupport::readFile(testsupport::sourcePath("rights/tests/expected/" + name));
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// An expected file with its "@DATA@" paths in the platform's form and
// "@DATA@" standing for `data`.
std::string expectedWith(const std::string& name, const std::string& data) {
  return replaceAll(testsupport::nativePaths(expectedFile(name), {"@DATA@"}), "@DATA@", data);
}

using testsupport::crlf;

const std::string separator = "\n\n " + std::string(77, '-') + "\n";
const std::string notes =
    "\n\n Rights may be listed which do not appear on the admin tool 'Rights for User' dialog."
    "\n These rights DO appear on the admin tool 'Rights by Project' dialog."
    "\n\n [End user rights listing]\n";
const std::string heads = "\n\n     Read-Only   User  Status     Projects\n     Rights  Physical";

class RightsGrantlist : public testsupport::TempDirTest {
 protected:
  void SetUp() override {
    testsupport::makeDirectories(path("work"));
  }

  std::string data() const { return dir_ / "data"; }
  std::string dataFile(const std::string& name) const { return platform::joinPath(data(), name); }

  // The database of the whole-report test: sound, deleted, missing and
  // damaged projects (see the expected files for what each shows).
  void writeTestDatabase() {
    fixturedb::Database db;
    const auto sound = db.addProject(kRoot, "Sound");                                    // baaaaaaa
    const auto lib = db.addProject(sound, "Lib");                                        // caaaaaaa
    db.addFile(lib, "a.c", 10);                                                          // daaaaaaa
    db.addFile(sound, "old.txt", 10, {}, EntryOptions{1, 0});                            // eaaaaaaa
    const auto old = db.addProject(kRoot, "Old", {}, EntryOptions{1, 0});                // faaaaaaa
    db.addProject(old, "Inner");                                                         // gaaaaaaa
    ItemOptions noLog;
    noLog.omitLogFile = true;
    db.addProject(kRoot, "Gone", noLog);                                                 // haaaaaaa
    ItemOptions noData;
    noData.omitDataFile = true;
    const auto broken = db.addProject(kRoot, "Broken", noData);                          // iaaaaaaa
    db.addProject(broken, "Child");                                                      // jaaaaaaa
    const auto twins = db.addProject(kRoot, "Twins");                                    // kaaaaaaa
    ItemOptions twinFile;
    twinFile.shortName = "Twin";
    twinFile.omitLogFile = true;
    db.addFile(twins, "twin-file", 0, twinFile, EntryOptions{1, 0});                     // laaaaaaa
    db.addProject(twins, "Twin");                                                        // maaaaaaa
    db.addProject(kRoot, "A long project name");                                         // naaaaaaa
    fixturedb::writeDatabase(db, data());

    RightsModel model;
    model.users.push_back({{{"baaaaaaa", 15}, {"caaaaaaa", 3}, {"faaaaaaa", 15}, {"haaaaaaa", 8}, {"maaaaaaa", 9}}});
    model.users.push_back({{{"baaaaaaa", 1}, {"gaaaaaaa", 1}}});
    model.users.push_back({});
    model.users.push_back({{{"jaaaaaaa", 0}}});
    RightsUser chainer;
    chainer.entriesPerBlock = 2;
    chainer.grants = {{"baaaaaaa", 8}, {"faaaaaaa", 2}, {"eaaaaaaa", 15}, {"naaaaaaa", 4},
                      {"baaaaaaa", 1, 0x7FFFFFF0u}};
    model.users.push_back(chainer);
    model.users.push_back({{{"iaaaaaaa", 8}}});
    fixturedb::writeUsersAndRights(data(), model,
                                   {UserFields{"Admin", 0}, UserFields{"Reader", 1}, UserFields{"NoRights", 0},
                                    UserFields{"Zero", 0}, UserFields{"Chainer", 2},
                                    UserFields{"LongLogonNameOfThirtyThreeLetters", 0}});
  }

  // A database with only its root and the given users and rights.
  fixturedb::WrittenRights writeSmallDatabase(const RightsModel& model, const std::vector<UserFields>& users) {
    fixturedb::Database db;
    db.addProject(kRoot, "Src");   // baaaaaaa
    db.addProject(kRoot, "Doc");   // caaaaaaa
    fixturedb::writeDatabase(db, data());
    return fixturedb::writeUsersAndRights(data(), model, users);
  }

  int run(const std::vector<std::string>& args) {
    const testsupport::RunResult result = testsupport::runInProcess(rights::kGrantlistProgram, args, path("work"));
    console_ = result.out;
    EXPECT_EQ(result.err, "");
    return result.exitCode;
  }

  std::string report() { return testsupport::readFile(path("work/grantlist.txt")); }
  bool reportExists() { return testsupport::pathExists(path("work/grantlist.txt")); }

  std::string console_;
};

// The whole report and console of a database with every kind of project
// and user: sound, deleted (a deleted project, a project in it, a deleted
// file), missing, without a log file, below a project without its data file,
// an unreadable project record, rights 0, no rights, three-block chains,
// read-only and unknown states, and a logon name wider than its column.
TEST_F(RightsGrantlist, WholeReportOfEveryKindOfProjectAndUser) {
  writeTestDatabase();
  EXPECT_EQ(run({data()}), kSuccess);
  EXPECT_EQ(report(), expectedWith("grantlist_report.txt", data()));
  EXPECT_EQ(console_, expectedWith("grantlist_console.txt", data()));
  EXPECT_FALSE(testsupport::pathExists(path("work/grantlist.txt.tmp")));
}

TEST_F(RightsGrantlist, ProgramWritesTheSameReportEndToEnd) {
  writeTestDatabase();
  testsupport::RunResult r = testsupport::runProgram(testsupport::programPath("grantlist"), {"../data"}, path("work"));
  EXPECT_EQ(r.exitCode, kSuccess);
  EXPECT_EQ(r.err, "");
  const std::string shown = "../data";
  EXPECT_EQ(r.out, testsupport::consoleLines(expectedWith("grantlist_console.txt", shown)));
  EXPECT_EQ(report(), expectedWith("grantlist_report.txt", shown));
}

// A run that ends on a failure leaves grantlist.txt holding the console's
// text, the failure's message included, in place of an earlier report.
TEST_F(RightsGrantlist, ProgramThatFailsLeavesTheConsolesTextAsItsReport) {
  writeSmallDatabase({}, {});
  fs::remove(dataFile("um.dat"));
  testsupport::writeFile(path("work/grantlist.txt"), "earlier");
  testsupport::RunResult r = testsupport::runProgram(testsupport::programPath("grantlist"), {"../data"}, path("work"));
  EXPECT_EQ(r.exitCode, kUserFileOpen);
  EXPECT_EQ(r.out, "main() ERROR : Unable to open in read-mode the um file " + platform::joinPath("../data", "um.dat"));
  EXPECT_EQ(report(), testsupport::crlf(r.out));
  EXPECT_FALSE(testsupport::pathExists(path("work/grantlist.txt.tmp")));
}

// A directory or a FIFO under the report's name: it is not removed as an
// earlier report is, and the report is refused when it is opened, so the
// built program gives the -5 line and the whole listing on the console, ends
// with 0, and leaves nothing beside what was there.
class RightsGrantlistOddReportName : public RightsGrantlist, public ::testing::WithParamInterface<bool> {};

TEST_P(RightsGrantlistOddReportName, ListsOnTheConsoleOnly) {
  const bool fifo = GetParam();
  if (fifo && !testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("FIFOs");
  writeTestDatabase();
  if (fifo)
    ASSERT_EQ(testsupport::runProgram("/usr/bin/mkfifo", {path("work/grantlist.txt")}, path("work")).exitCode, 0);
  else
    fs::create_directory(path("work/grantlist.txt"));
  testsupport::RunResult r = testsupport::runProgram(testsupport::programPath("grantlist"), {"../data"}, path("work"));
  EXPECT_EQ(r.exitCode, kSuccess);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, testsupport::consoleLines("main() ERROR : Unable to open in write-mode file grantlist.txt" +
                                              expectedWith("grantlist_console.txt", "../data")));
  if (fifo) {
    EXPECT_TRUE(fs::is_fifo(path("work/grantlist.txt")));
  } else {
    EXPECT_TRUE(fs::is_directory(path("work/grantlist.txt")));
    EXPECT_TRUE(fs::is_empty(path("work/grantlist.txt")));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(path("work")), fs::directory_iterator{}), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, RightsGrantlistOddReportName, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Fifo" : "Directory");
                         });

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
};

class RightsGrantlistUsage : public RightsGrantlist, public ::testing::WithParamInterface<UsageCase> {};

// A wrong command line prints the usage only and leaves an earlier report
// alone.
TEST_P(RightsGrantlistUsage, UsageTextAndNoReport) {
  testsupport::writeFile(path("work/grantlist.txt"), "earlier");
  EXPECT_EQ(run(GetParam().args), kUsage);
  EXPECT_EQ(console_, expectedFile("grantlist_usage.txt"));
  EXPECT_EQ(report(), "earlier");
}

INSTANTIATE_TEST_SUITE_P(Cases, RightsGrantlistUsage,
                         ::testing::Values(UsageCase{"NoArgument", {}}, UsageCase{"TwoArguments", {"a", "b"}}),
                         [](const ::testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

TEST_F(RightsGrantlist, NoUsersGivesEmptyListingsAndNoProjects) {
  writeSmallDatabase({}, {});
  EXPECT_EQ(run({data()}), kSuccess);
  const std::string expected = "\n List all user rights\n" + heads + "\n\n User Count = 0" + notes + separator +
                               "\n List of users with destroy rights\n" + heads +
                               "\n\n Users with destroy rights = 0" + notes + separator +
                               "\n Projects to which rights have been granted.\n"
                               "\n\n Physical  #Users  Status    Project\n"
                               "\n\n Number of distinct projects = 0\n";
  EXPECT_EQ(console_, expected);
  EXPECT_EQ(report(), crlf(expected));
}

// User numbers take three digits at least, and more when they need them.
TEST_F(RightsGrantlist, UserNumbersArePaddedToThreeDigits) {
  RightsModel model;
  std::vector<UserFields> users;
  for (int i = 1; i <= 1234; ++i) {
    model.users.push_back(i == 7 || i == 1234 ? RightsUser{{{"baaaaaaa", 1}}} : RightsUser{});
    users.push_back(UserFields{"u" + std::to_string(i)});
  }
  writeSmallDatabase(model, users);
  EXPECT_EQ(run({data()}), kSuccess);
  EXPECT_NE(console_.find("\n\n 007             u7      "), std::string::npos);
  EXPECT_NE(console_.find("\n\n 1234             u1234   "), std::string::npos);
  EXPECT_NE(console_.find("\n baaaaaaa      2              $/Src\n"), std::string::npos);
}

// Control characters in a project's name (walked as the database spells
// it, so the project stays sound) and in a logon name are shown as "?" in
// the report and on the console.
TEST_F(RightsGrantlist, ProgramShowsControlCharactersInNamesAsQuestionMarks) {
  fixturedb::Database db;
  ItemOptions project;
  project.shortName = "Sr\r\nc";
  project.longName = "Sr\r\nc";
  db.addProject(kRoot, "Src", project);   // baaaaaaa
  fixturedb::writeDatabase(db, data());
  RightsModel model;
  model.users.push_back({{{"baaaaaaa", 1}}});
  fixturedb::writeUsersAndRights(data(), model, {UserFields{"ev\nil", 0}});
  testsupport::RunResult r = testsupport::runProgram(testsupport::programPath("grantlist"), {"../data"}, path("work"));
  EXPECT_EQ(r.exitCode, kSuccess) << r.out;
  for (const std::string& text : {report(), r.out}) {
    EXPECT_NE(text.find("\n     R       baaaaaaa             $/Sr??c "), std::string::npos) << text;
    EXPECT_NE(text.find(" 001             ev?il"), std::string::npos) << text;
    EXPECT_NE(text.find(" baaaaaaa      1   ev?il      $/Sr??c"), std::string::npos) << text;
    EXPECT_EQ(text.find("Sr\r"), std::string::npos) << text;
    EXPECT_EQ(text.find("ev\n"), std::string::npos) << text;
  }
}

// More projects than the old table of 1024 rows held: every one is listed
// in the summary, in the order first met, and counted.
TEST_F(RightsGrantlist, SummaryHoldsEveryProjectBeyondOneThousandAndTwentyFour) {
  fixturedb::Database db;
  for (int i = 0; i < 1100; ++i) db.addProject(kRoot, "P" + std::to_string(i));
  fixturedb::WrittenDatabase written = fixturedb::writeDatabase(db, data());
  RightsModel model;
  RightsUser all;
  for (std::size_t id = db.size() - 1; id >= 1; --id) all.grants.push_back({written.items[id].physical, 8});
  model.users = {all, RightsUser{{{written.items[1].physical, 1}}}};
  fixturedb::writeUsersAndRights(data(), model, {UserFields{"many"}, UserFields{"one"}});
  EXPECT_EQ(run({data()}), kSuccess);
  EXPECT_NE(console_.find("\n\n Number of distinct projects = 1100\n"), std::string::npos);
  const std::size_t first = console_.find("\n " + written.items[1100].physical + "      1   many       $/P1099\n");
  const std::size_t last = console_.find("\n " + written.items[1].physical + "      2              $/P0\n");
  EXPECT_NE(first, std::string::npos);
  EXPECT_NE(last, std::string::npos);
  EXPECT_LT(first, last);
}

// ---------------------------------------------------------------------------
// Failures that end the run: the console shows the message, the exit code
// is 255 + its code, and grantlist.txt holds the console's text, the message
// included (an earlier report is replaced).

TEST_F(RightsGrantlist, MissingDatabaseFilesEndTheRunInOrder) {
  writeSmallDatabase({}, {});
  struct Case {
    const char* file;
    int code;
    const char* text;
  };
  for (const Case& c : {Case{"names.dat", kNamesFileOpen, "names"}, Case{"rights.dat", kRightsFileOpen, "rights"},
                        Case{"um.dat", kUserFileOpen, "um"}}) {
    fs::remove(dataFile(c.file));
    testsupport::writeFile(path("work/grantlist.txt"), "earlier");
    EXPECT_EQ(run({data()}), c.code) << c.file;
    EXPECT_EQ(console_,
              std::string("main() ERROR : Unable to open in read-mode the ") + c.text + " file " + dataFile(c.file))
        << c.file;
    EXPECT_EQ(report(), testsupport::crlf(console_)) << c.file;
  }
}

TEST_F(RightsGrantlist, UnreadableHeaderRecordEndsTheRun) {
  writeSmallDatabase({}, {});
  fixturedb::truncateFile(dataFile("um.dat"), 56);
  EXPECT_EQ(run({data()}), kHeaderRecordRead);
  EXPECT_EQ(console_, "\n List all user rights\nprintRightsForUsers() ERROR : Unable to read HU header record from " +
                          dataFile("um.dat"));
  EXPECT_EQ(report(), testsupport::crlf(console_));
}

// A user record the reader cannot give: its message on a line of its own and
// 255 + the reader's code.
TEST_F(RightsGrantlist, UnreadableUserRecordEndsTheRunWithTheReadersCode) {
  RightsModel model;
  model.users = {RightsUser{{{"baaaaaaa", 8}}}, RightsUser{}};
  writeSmallDatabase(model, {UserFields{"one"}, UserFields{"two"}});
  const std::string um = testsupport::readFile(dataFile("um.dat"));
  fixturedb::truncateFile(dataFile("um.dat"), um.size() - 10);
  const int code = run({data()});
  EXPECT_GE(code, 214);
  EXPECT_LE(code, 254);
  EXPECT_NE(console_.find("\n\n 001             one"), std::string::npos);
  EXPECT_EQ(console_.rfind("\n getXX() ERROR : "), console_.rfind('\n'));
  EXPECT_EQ(report(), testsupport::crlf(console_));
}

struct ChainCase {
  const char* name;
  int code;
  const char* message;   // @RIGHTS@ and @AT@ filled in
};

class RightsGrantlistChains : public RightsGrantlist, public ::testing::WithParamInterface<ChainCase> {};

// Damaged chains end the run with an error that names the user and the
// block's offset, never an endless or garbled report.
TEST_P(RightsGrantlistChains, DamagedChainEndsTheRun) {
  const ChainCase& c = GetParam();
  RightsModel model;
  RightsUser three;
  three.entriesPerBlock = 1;
  three.grants = {{"baaaaaaa", 1}, {"caaaaaaa", 2}, {"baaaaaaa", 4}};
  model.users = {RightsUser{{{"caaaaaaa", 8}}}, three};
  const fixturedb::WrittenRights written = writeSmallDatabase(model, {UserFields{"first"}, UserFields{"looper"}});
  const std::vector<std::uint32_t>& blocks = written.blockOffsets[1];
  std::uint32_t at = blocks[2];
  const std::string rightsPath = dataFile("rights.dat");
  const std::string name = c.name;
  if (name == "LoopToFirstBlock" || name == "LoopToItself") {
    // The last block links back instead of ending the chain.
    at = name == "LoopToFirstBlock" ? blocks[0] : blocks[2];
    fixturedb::patchBytes(rightsPath, blocks[2] + 1, std::string(1, '\0'));
    std::string next;
    fixturedb::putU32(next, 0, at);
    fixturedb::patchBytes(rightsPath, blocks[2] + 140, next);
  } else if (name == "SeventeenEntries") {
    fixturedb::patchBytes(rightsPath, blocks[2], std::string(1, '\x11'));
  } else if (name == "CountBelowMinusOne") {
    fixturedb::patchBytes(rightsPath, blocks[2], std::string(1, '\xFE'));
  } else if (name == "CutBlock") {
    fixturedb::truncateFile(rightsPath, blocks[2] + 100);
  }
  testsupport::writeFile(path("work/grantlist.txt"), "earlier");
  EXPECT_EQ(run({data()}), c.code);
  std::string message = replaceAll(c.message, "@RIGHTS@", rightsPath);
  message = replaceAll(message, "@AT@", std::to_string(at));
  message = replaceAll(message, "@HEX@", platform::formatText("%x", at));
  ASSERT_GE(console_.size(), message.size());
  EXPECT_EQ(console_.substr(console_.size() - message.size()), message);
  // The first user's lines and the chain's sound blocks came before.
  EXPECT_NE(console_.find("\n\n 002             looper"), std::string::npos);
  EXPECT_EQ(report(), testsupport::crlf(console_));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RightsGrantlistChains,
    ::testing::Values(
        ChainCase{"LoopToFirstBlock", kRightsChainDamaged,
                  "\n printUserRights() ERROR : Unable to read user rights from @RIGHTS@ at offset @AT@: the rights "
                  "chain of user looper returns to this block"},
        ChainCase{"LoopToItself", kRightsChainDamaged,
                  "\n printUserRights() ERROR : Unable to read user rights from @RIGHTS@ at offset @AT@: the rights "
                  "chain of user looper returns to this block"},
        ChainCase{"SeventeenEntries", kRightsChainDamaged,
                  "\n printUserRights() ERROR : Unable to read user rights from @RIGHTS@ at offset @AT@: the rights "
                  "block of user looper names 17 entries; a block holds 0 to 16"},
        ChainCase{"CountBelowMinusOne", kRightsChainDamaged,
                  "\n printUserRights() ERROR : Unable to read user rights from @RIGHTS@ at offset @AT@: the rights "
                  "block of user looper names -2 entries; a block holds 0 to 16"},
        ChainCase{"CutBlock", kRightsBlockRead,
                  "printUserRights() ERROR : fread error 0. User Rights block not read at offset Hex=[@HEX@] "
                  "Dec=[@AT@] from @RIGHTS@"}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return info.param.name; });

// Positioning failures of the two files end the run with their own codes;
// one of a project record only loses that project's name.
platform::FaultHook failSeekOf(const std::string& file, int which) {
  auto seen = std::make_shared<int>(0);
  return [file, which, seen](platform::SysOp op, const std::string& p) {
    platform::Fault fault;
    if (op == platform::SysOp::Seek && p.size() >= file.size() &&
        p.compare(p.size() - file.size(), file.size(), file) == 0 && ++*seen == which)
      fault.error = platform::err::io;
    return fault;
  };
}

TEST_F(RightsGrantlist, PositioningFailuresOfTheUserAndRightsFiles) {
  RightsModel model;
  model.users = {RightsUser{{{"baaaaaaa", 8}}}};
  const fixturedb::WrittenRights written = writeSmallDatabase(model, {UserFields{"solo"}});
  int code = 0;
  {
    platform::ScopedFault fault(failSeekOf(testsupport::nativePath("/um.dat"), 1));
    code = run({data()});
  }
  EXPECT_EQ(code, rights::kGrantlistUserFilePosition);
  EXPECT_EQ(console_, "printRightsForUsers() ERROR : fseek error -1. Unable to position to file header at offset "
                      "Hex=[0] Dec=[0] in um.dat");
  EXPECT_EQ(report(), testsupport::crlf(console_));

  {
    platform::ScopedFault fault(failSeekOf(testsupport::nativePath("/rights.dat"), 1));
    code = run({data()});
  }
  const std::uint32_t block = written.firstBlockOffset(0);
  EXPECT_EQ(code, rights::kGrantlistRightsBlockPosition);
  EXPECT_EQ(console_, "\n List all user rights\n" + heads +
                          platform::formatText("printUserRights() ERROR : fseek error -1. Unable to position to "
                                               "user_rights_block at offset Hex=[%x] Dec=[%u] in %s",
                                               block, block, dataFile("rights.dat").c_str()));
  EXPECT_EQ(report(), testsupport::crlf(console_));

  {
    platform::ScopedFault fault(failSeekOf(testsupport::nativePath("/rights.dat"), 2));
    code = run({data()});
  }
  EXPECT_EQ(code, kSuccess);
  const std::string line = platform::formatText(
      "\n expandProject() ERROR [-1]: Unable to seek to rights_project_record at offset [%x] in %s",
      written.projectRecordOffsets.at("baaaaaaa"), dataFile("rights.dat").c_str());
  EXPECT_NE(console_.find(line + "\n\n 001             solo"), std::string::npos);
  EXPECT_EQ(report().find("expandProject"), std::string::npos);
  EXPECT_NE(report().find("\r\n           D" + std::string(11, ' ') + "ERROR" + std::string(8, ' ') +
                          "(isLogicalFileDeleted() ERROR : Invalid logical name supplied)"),
            std::string::npos);
}

// A block with the count -1 (or 0) and the last-block flag holds no rights.
TEST_F(RightsGrantlist, CountMinusOneMeansNoEntries) {
  RightsModel model;
  model.users = {RightsUser{{{"baaaaaaa", 8}}}};
  const fixturedb::WrittenRights written = writeSmallDatabase(model, {UserFields{"none"}});
  fixturedb::patchBytes(dataFile("rights.dat"), written.firstBlockOffset(0), std::string(1, '\xFF'));
  EXPECT_EQ(run({data()}), kSuccess);
  EXPECT_EQ(console_.find("none"), std::string::npos);
  EXPECT_NE(console_.find("\n\n User Count = 1"), std::string::npos);
  EXPECT_NE(console_.find("\n\n Number of distinct projects = 0\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// The report file.

// A report that cannot be created: the -5 message, the whole listing on the
// console, exit 0.
TEST_F(RightsGrantlist, ReportThatCannotBeCreatedLeavesTheConsoleRun) {
  RightsModel model;
  model.users = {RightsUser{{{"baaaaaaa", 8}}}};
  writeSmallDatabase(model, {UserFields{"solo"}});
  std::string whole;
  {
    EXPECT_EQ(run({data()}), kSuccess);
    whole = console_;
  }
  fs::remove(path("work/grantlist.txt"));
  platform::ScopedFault refused(testsupport::failOpensOf("grantlist.txt", platform::err::accessDenied));
  EXPECT_EQ(run({data()}), kSuccess);
  EXPECT_EQ(console_, "main() ERROR : Unable to open in write-mode file grantlist.txt" + whole);
  EXPECT_FALSE(reportExists());
}

struct WriteFaultCase {
  const char* name;
  platform::SysOp op;
};

class RightsGrantlistWriteFaults : public RightsGrantlist, public ::testing::WithParamInterface<WriteFaultCase> {};

// A report that was created but could not be written, closed or put in
// place is an error with its own code; the console still has the whole
// listing, and no report is left that looks complete.
TEST_P(RightsGrantlistWriteFaults, ReportNotWrittenCompletelyIsAnError) {
  RightsModel model;
  model.users = {RightsUser{{{"baaaaaaa", 8}}}};
  writeSmallDatabase(model, {UserFields{"solo"}});
  const platform::SysOp op = GetParam().op;
  int code = 0;
  {
    platform::ScopedFault fault([op](platform::SysOp which, const std::string& p) {
      platform::Fault f;
      if (which == op && p.find("grantlist.txt") != std::string::npos) f.error = platform::err::noSpace;
      return f;
    });
    code = run({data()});
  }
  EXPECT_EQ(code, kReportWriteFailed);
  EXPECT_NE(console_.find("\n\n Number of distinct projects = 1\n"), std::string::npos);
  EXPECT_NE(console_.find("\n main() ERROR : grantlist.txt could not be written completely. GetLastError=["),
            std::string::npos);
  EXPECT_FALSE(reportExists());
  EXPECT_FALSE(testsupport::pathExists(path("work/grantlist.txt.tmp")));
}

INSTANTIATE_TEST_SUITE_P(Cases, RightsGrantlistWriteFaults,
                         ::testing::Values(WriteFaultCase{"Write", platform::SysOp::Write},
                                           WriteFaultCase{"Close", platform::SysOp::Close},
                                           WriteFaultCase{"Rename", platform::SysOp::Move}),
                         [](const ::testing::TestParamInfo<WriteFaultCase>& info) { return info.param.name; });

// The files one run opens, by shape of the project tree: every project's
// path is found once and every data file read once, so the opens grow with
// the projects and not with the projects below one parent or on one path.
struct OpenShapeCase {
  const char* name;
  int projects;
  int perParent;   // projects below each project before the next one takes them; 0: all below the root
};

class RightsGrantlistOpens : public RightsGrantlist, public ::testing::WithParamInterface<OpenShapeCase> {};

TEST_P(RightsGrantlistOpens, EachProjectsFilesAreOpenedAFixedNumberOfTimes) {
  const OpenShapeCase& c = GetParam();
  fixturedb::Database db;
  std::vector<fixturedb::ItemId> projects{kRoot};
  std::size_t parent = 0;
  for (int i = 0; i < c.projects; ++i) {
    if (c.perParent > 0 && i > 0 && i % c.perParent == 0) ++parent;
    projects.push_back(db.addProject(projects[parent], "P" + std::to_string(i)));
    db.addFile(projects.back(), "f" + std::to_string(i) + ".c", 1);
  }
  const fixturedb::WrittenDatabase written = fixturedb::writeDatabase(db, data());
  // Two users with rights on every project, the second in the opposite order.
  RightsModel model;
  model.users.resize(2);
  for (std::size_t i = 1; i < projects.size(); ++i) {
    model.users[0].grants.push_back({written.items[projects[i]].physical, 15});
    model.users[1].grants.insert(model.users[1].grants.begin(), {written.items[projects[i]].physical, 1});
  }
  fixturedb::writeUsersAndRights(data(), model, {UserFields{"first"}, UserFields{"second"}});

  std::map<std::string, int> opens;
  int code = 0;
  {
    platform::ScopedFault counter([&opens](platform::SysOp op, const std::string& p) {
      if (op == platform::SysOp::Open) ++opens[p];
      return platform::Fault{};
    });
    code = run({data()});
  }
  ASSERT_EQ(code, kSuccess);
  ASSERT_NE(console_.find(platform::formatText("\n\n Number of distinct projects = %d\n", c.projects)),
            std::string::npos);
  EXPECT_EQ(console_.find("Deleted"), std::string::npos);
  int total = 0;
  for (const auto& [file, count] : opens) {
    const bool dataFile = file.size() > 2 && file[file.size() - 2] == '.';
    // A log file is read for its project's path and once more as a parent.
    EXPECT_LE(count, dataFile ? 1 : 2) << file;
    total += count;
  }
  // Each project's log file, and the log and data files of each parent; the
  // user, rights and names files and the report.
  EXPECT_LE(total, 3 * c.projects + 8);
}

INSTANTIATE_TEST_SUITE_P(Shapes, RightsGrantlistOpens,
                         ::testing::Values(OpenShapeCase{"Flat", 400, 0}, OpenShapeCase{"Chain", 60, 1},
                                           OpenShapeCase{"Bushy", 400, 3}),
                         [](const ::testing::TestParamInfo<OpenShapeCase>& info) { return info.param.name; });

}  // namespace

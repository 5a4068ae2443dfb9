// vaultaudit run in-process with a fixed clock: whole outputs against the
// expected files, the command line, and the frame of the run.
#include <gtest/gtest.h>

#include <sstream>

#include "inventory/tests/inventory_testing.h"
#include "inventory/vaultaudit.h"
#include "platform/faults.h"
#include "platform/path.h"
#include "platform/text.h"

namespace inventory {
namespace {

using testing::expectedFile;

class InventoryVaultAuditTest : public testing::DatabaseTest {
 protected:

  testsupport::RunResult run(const std::vector<std::string>& parameters) {
    testsupport::RunResult result = testsupport::runInProcess(kVaultauditProgram, parameters, launch());
    EXPECT_EQ(result.err, "");
    return result;
  }
};

// --- whole runs ----------------------------------------------------------------

struct GoldenCase {
  const char* name;
  const char* description;
  bool listDeleted;
  const char* expected;   // prefix of the expected files
  int exitCode;
};

class InventoryVaultAuditGoldenTest : public InventoryVaultAuditTest,
                                      public ::testing::WithParamInterface<GoldenCase> {};

// Two runs in the same directory, in one process with nothing reset between
// them: the first run's console, log and day report, the same console and
// day report from the second, and the totals file and log after both.
TEST_P(InventoryVaultAuditGoldenTest, DayReportTotalsConsoleAndLog) {
  const GoldenCase& c = GetParam();
  testing::FixedClock clock;
  testing::writeGoldenDatabase(c.description, database());
  std::vector<std::string> parameters = {database()};
  if (c.listDeleted) parameters.push_back("-D");
  const std::string prefix = c.expected;

  testsupport::RunResult first = run(parameters);
  EXPECT_EQ(first.exitCode, c.exitCode);
  EXPECT_EQ(first.out, expectedFile(prefix + ".console", database(), false));
  EXPECT_EQ(testsupport::readFile(path("run/vaultaudit.log")), expectedFile(prefix + ".log", database(), true));
  EXPECT_EQ(testsupport::readFile(path("run/physical.Wed")), expectedFile(prefix + ".report", database(), true));
  EXPECT_FALSE(testsupport::pathExists(path("run/krt.dat")));
  EXPECT_EQ(testsupport::readFile(path("run/physical.tot")),
            expectedFile(prefix + ".totals-first", database(), true));

  testsupport::RunResult second = run(parameters);
  EXPECT_EQ(second.exitCode, c.exitCode);
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(testsupport::readFile(path("run/physical.Wed")), expectedFile(prefix + ".report", database(), true));
  EXPECT_EQ(testsupport::readFile(path("run/physical.tot")), expectedFile(prefix + ".totals", database(), true));
  EXPECT_EQ(testsupport::readFile(path("run/vaultaudit.log")),
            expectedFile(prefix + ".log", database(), true) + expectedFile(prefix + ".log", database(), true))
      << "the log is appended to";
}

INSTANTIATE_TEST_SUITE_P(Databases, InventoryVaultAuditGoldenTest,
                         ::testing::Values(GoldenCase{"Active", "walk.db", false, "walk", 0},
                                           GoldenCase{"WithDeleted", "walk.db", true, "walk-D", 0},
                                           GoldenCase{"MissingLogFile", "missing.db", false, "missing", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty working directory is one that cannot be determined: the run
// ends with 34, its log in the current directory, and writes nothing else.
TEST_F(InventoryVaultAuditTest, EmptyWorkingDirectoryEndsWith34) {
  testing::FixedClock clock;
  testing::writeGoldenDatabase("walk.db", database());
  const runner::LockedProgramFunction unknownDirectory =
      [](const std::vector<std::string>& parameters, std::ostream& out, std::ostream& err, const std::string&,
         const runner::WorkingDirectoryLock& lock) { return runVaultaudit(parameters, out, err, "", lock); };
  runner::Program program = kVaultauditProgram;
  program.runWithLock = unknownDirectory;
  const testsupport::RunResult result = testsupport::runInProcess(program, {database()}, launch());
  EXPECT_EQ(result.exitCode, kVaultauditNoWorkingDirectory);
  const std::string& out = result.out;
  const std::string end =
      "\n vaultaudit v2.05 ended abnormally. Exit code=[34]"
      "\n Main() ERROR : Unable to determine current working (launch) directory.\n";
  ASSERT_GE(out.size(), end.size());
  EXPECT_EQ(out.substr(out.size() - end.size()), end);
  EXPECT_NE(testsupport::readFile(path("run/vaultaudit.log")).find("Exit code=[34]"), std::string::npos);
  EXPECT_FALSE(testsupport::pathExists(path("run/krt.dat")));
  EXPECT_FALSE(testsupport::pathExists(path("run/physical.tot")));
}

// The second of two abnormal ends in one process is shown and logged like
// the first: each run has its own abnormal-end guard and log.
TEST_F(InventoryVaultAuditTest, SecondAbnormalEndInOneProcessIsReportedLikeTheFirst) {
  testing::FixedClock clock;
  testsupport::makeDirectories(database());
  const std::string cause = "generateKrtDatHdrCfgFileInfo() ERROR : Unable to open " + platform::joinPath(database(), "names.dat") + ".";
  testsupport::RunResult first = run({database()});
  EXPECT_EQ(first.exitCode, kVaultauditNoNamesDat);
  EXPECT_NE(first.out.find("ended abnormally. Exit code=[35]\n " + cause), std::string::npos) << first.out;
  const std::string firstLog = testsupport::readFile(path("run/vaultaudit.log"));
  testsupport::RunResult second = run({database()});
  EXPECT_EQ(second.exitCode, kVaultauditNoNamesDat);
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(testsupport::readFile(path("run/vaultaudit.log")), firstLog + firstLog);
}

// A data directory far longer than any fixed path buffer is used whole: in
// the item paths, the title, the Database line and the totals rows.
TEST_F(InventoryVaultAuditTest, LongDataDirectoryIsUsedWhole) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("paths longer than 260 characters");
  testing::FixedClock clock;
  const std::string longDatabase = path(std::string(200, 'd') + "/" + std::string(200, 'e'));
  testing::writeGoldenDatabase("walk.db", longDatabase);
  testsupport::RunResult result = run({longDatabase});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(testsupport::readFile(path("run/physical.Wed")), expectedFile("walk.report", longDatabase, true));
  EXPECT_EQ(testsupport::readFile(path("run/physical.tot")),
            expectedFile("walk.totals-first", longDatabase, true));
}

// The run times go into the header in whole seconds from the millisecond
// timer, whose wrap inside a pass still gives the right difference.
TEST_F(InventoryVaultAuditTest, RunTimesSurviveTheTimerWrapping) {
  testing::FixedClock clock({4294967000u, 4294967000u + 3601000u, 0u, 59999u});
  testing::writeGoldenDatabase("missing.db", database());
  testsupport::RunResult result = run({database()});
  EXPECT_NE(result.out.find("\n Pass 1 run time : 01:00:01\n\n Pass 2 started"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("\n Pass 2 run time : 00:00:59\n vaultaudit Completed."), std::string::npos)
      << result.out;
}

TEST_F(InventoryVaultAuditTest, WorkingFileThatCannotBeRemovedIsLoggedOnly) {
  testing::FixedClock clock;
  testing::writeGoldenDatabase("walk.db", database());
  const std::string krtPath = path("run/krt.dat");
  platform::ScopedFault fault([&](platform::SysOp op, const std::string& p) {
    return op == platform::SysOp::Remove && p == krtPath ? platform::Fault{platform::err::accessDenied} : platform::Fault{};
  });
  testsupport::RunResult result = run({database()});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, expectedFile("walk.console", database(), false));
  std::string log = expectedFile("walk.log", database(), true);
  const std::string completed = "Wed Jan 02 1980 02:03:55 vaultaudit Completed.\r\n";
  log.insert(log.find(completed),
             "Wed Jan 02 1980 02:03:55 ERROR - unable to remove temporary working file " + krtPath + ".\r\n");
  EXPECT_EQ(testsupport::readFile(path("run/vaultaudit.log")), log);
  EXPECT_TRUE(testsupport::pathExists(krtPath));
}

// A names.dat entry that cannot be read: the reader's line stands among the
// pass 1 lines on the console, and the item keeps its short name.
TEST_F(InventoryVaultAuditTest, LongNameDiagnosticsStandAmongThePassOneLines) {
  testing::FixedClock clock;
  fixturedb::Database db;
  db.addFile(fixturedb::kRoot, "A long name with blanks.txt", 5);
  fixturedb::WrittenDatabase written = fixturedb::writeDatabase(db, database());
  const std::uint32_t entry = written.items[1].namesOffset;
  ASSERT_NE(entry, 0u);
  const std::string names = fixturedb::readBytes(platform::joinPath(written.directory, "names.dat"));
  const unsigned checkWord = getU16(names, entry + 6);
  fixturedb::patchBytes(platform::joinPath(written.directory, "names.dat"), entry, std::string(4, '\0'));

  testsupport::RunResult result = run({database()});
  EXPECT_EQ(result.exitCode, 0);
  const std::string diagnostic = platform::formatText(
      "\n getERM() ERROR : DataLen zero in extended record marker [00000000|4e53|%4.4x|0001] at offset "
      "Hex=[%x] Dec=[%u] in %s",
      checkWord, entry, entry, platform::joinPath(database(), "names.dat").c_str());
  EXPECT_NE(result.out.find("\n\n Pass 1 started at 02:03:55" + diagnostic + "\n Pass 1 run time : 00:00:00"),
            std::string::npos)
      << result.out;
  EXPECT_NE(testsupport::readFile(path("run/physical.Wed")).find("  $/A_long_name_with_blanks.txt\r\n"),
            std::string::npos);
}

// A name holding line feeds and a carriage return: the day report shows
// each of them as "?", so the name stays on its own line.
TEST_F(InventoryVaultAuditTest, LineFeedsInsideANameShowAsQuestionMarks) {
  testing::FixedClock clock;
  fixturedb::Database db;
  db.addFile(fixturedb::kRoot, "two\nline\rfeeds\nin a name.txt", 5);
  fixturedb::writeDatabase(db, database());

  testsupport::RunResult result = run({database()});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(testsupport::readFile(path("run/physical.Wed")).find("  $/two?line?feeds?in a name.txt\r\n"),
            std::string::npos)
      << testsupport::readFile(path("run/physical.Wed"));
}

// --- the command line ------------------------------------------------------------

const char* kUsage =
    "\n vaultaudit v2.05"
    "\n Syntax : "
    "\n vaultaudit PathToVaultDataDirectory -D\n"
    "\n The PathToVaultDataDirectory parameter is mandatory."
    "\n The -D parameter is optional."
    "\n        If not supplied, only Active Projects and Files are listed."
    "\n        If supplied Deleted Projects and Files are also listed.\n";

struct ParameterCase {
  const char* name;
  std::vector<std::string> parameters;   // "@DB@" stands for the database
  int exitCode;
};

class InventoryVaultAuditParameterTest : public InventoryVaultAuditTest,
                                          public ::testing::WithParamInterface<ParameterCase> {};

TEST_P(InventoryVaultAuditParameterTest, UsageOrRun) {
  const ParameterCase& c = GetParam();
  testing::FixedClock clock;
  testing::writeGoldenDatabase("walk.db", database());
  std::vector<std::string> parameters;
  for (const std::string& p : c.parameters) parameters.push_back(p == "@DB@" ? database() : p);
  testsupport::RunResult result = run(parameters);
  EXPECT_EQ(result.exitCode, c.exitCode);
  if (c.exitCode == 33) {
    EXPECT_EQ(result.out, kUsage);
    EXPECT_FALSE(testsupport::pathExists(path("run/vaultaudit.log"))) << "a usage run logs nothing";
  } else if (c.exitCode == 0) {
    const bool listDeleted = c.parameters.size() == 2;
    EXPECT_EQ(testsupport::readFile(path("run/physical.Wed")),
              expectedFile(listDeleted ? "walk-D.report" : "walk.report", database(), true));
  }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, InventoryVaultAuditParameterTest,
    ::testing::Values(ParameterCase{"None", {}, 33},
                      ParameterCase{"Three", {"@DB@", "-D", "x"}, 33},
                      ParameterCase{"FirstIsAnOption", {"-D"}, 33},
                      ParameterCase{"FirstBeginsWithDash", {"-x", "-D"}, 33},
                      ParameterCase{"SecondWithoutMark", {"@DB@", "D"}, 33},
                      ParameterCase{"SecondOtherLetter", {"@DB@", "-x"}, 33},
                      ParameterCase{"SecondOnlyAMark", {"@DB@", "-"}, 33},
                      ParameterCase{"SecondEmpty", {"@DB@", ""}, 33},
                      ParameterCase{"DataDirectoryOnly", {"@DB@"}, 0},
                      ParameterCase{"DashUpper", {"@DB@", "-D"}, 0},
                      ParameterCase{"DashLower", {"@DB@", "-d"}, 0},
                      ParameterCase{"SlashUpper", {"@DB@", "/D"}, 0},
                      ParameterCase{"SlashLower", {"@DB@", "/d"}, 0},
                      ParameterCase{"OptionGoesOn", {"@DB@", "-Deleted"}, 0},
                      // A first parameter that begins with "/" is an option on
                      // Windows (the usage text) and a path on POSIX: here one
                      // without names.dat.
                      ParameterCase{"FirstBeginsWithSlash", {"/D"}, testsupport::kPosix ? 35 : 33},
                      ParameterCase{"FirstAsksForHelp", {"/?"}, testsupport::kPosix ? 35 : 33},
                      ParameterCase{"FirstSlashThenOption", {"/x", "-D"}, testsupport::kPosix ? 35 : 33}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace inventory

// The built vaultaudit run as a process: whole outputs against the expected
// files (the run's date and times masked to the expected ones), and the
// abnormal ends that can be provoked for real.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "inventory/tests/inventory_testing.h"
#include "platform/clock.h"
#include "platform/path.h"

namespace inventory {
namespace {

using testing::expectedFile;

// Masks the run's own date and times with those of the expected files.
std::string maskTimes(const std::string& text) {
  std::string s = testsupport::maskPattern(text, R"([A-Z][a-z]{2} [A-Z][a-z]{2} \d{2} \d{2}:\d{2}:\d{2} \d{4})",
                                           "Wed Jan 02 02:03:55 1980");
  s = testsupport::maskPattern(s, R"([A-Z][a-z]{2} [A-Z][a-z]{2} \d{2} \d{4} \d{2}:\d{2}:\d{2} )",
                               "Wed Jan 02 1980 02:03:55 ");
  s = testsupport::maskPattern(s, R"(started at \d{2}:\d{2}:\d{2})", "started at 02:03:55");
  return testsupport::maskPattern(s, R"(run time : \d+:\d{2}:\d{2})", "run time : 00:00:00");
}

std::string weekday() { return platform::dateText(platform::now()).substr(0, 3); }

class InventoryVaultAuditProgramTest : public testing::DatabaseTest {
 protected:
  testsupport::RunResult run(const std::vector<std::string>& parameters) {
    return testsupport::runProgram(testsupport::programPath("vaultaudit"), parameters, launch());
  }
  // The day report of a run that began on `before` (or, past midnight, the
  // next day).
  std::string dayReport(const std::string& before) {
    std::string name = path("run/physical." + before);
    if (!testsupport::pathExists(name)) name = path("run/physical." + weekday());
    return testsupport::readFile(name);
  }
};

struct GoldenCase {
  const char* name;
  const char* description;
  bool listDeleted;
  const char* expected;
  int exitCode;
};

class InventoryVaultAuditProgramGoldenTest : public InventoryVaultAuditProgramTest,
                                    public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(InventoryVaultAuditProgramGoldenTest, DayReportTotalsConsoleAndLog) {
  const GoldenCase& c = GetParam();
  testing::writeGoldenDatabase(c.description, database());
  std::vector<std::string> parameters = {database()};
  if (c.listDeleted) parameters.push_back("-D");
  const std::string prefix = c.expected;

  const std::string day = weekday();
  testsupport::RunResult first = run(parameters);
  EXPECT_EQ(first.exitCode, c.exitCode);
  EXPECT_EQ(maskTimes(first.out), testsupport::consoleLines(expectedFile(prefix + ".console", database(), false)));
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(maskTimes(testsupport::readFile(path("run/vaultaudit.log"))),
            expectedFile(prefix + ".log", database(), true));
  EXPECT_EQ(maskTimes(dayReport(day)), expectedFile(prefix + ".report", database(), true));
  EXPECT_FALSE(testsupport::pathExists(path("run/krt.dat")));
  EXPECT_EQ(maskTimes(testsupport::readFile(path("run/physical.tot"))),
            expectedFile(prefix + ".totals-first", database(), true));

  testsupport::RunResult second = run(parameters);
  EXPECT_EQ(second.exitCode, c.exitCode);
  EXPECT_EQ(maskTimes(testsupport::readFile(path("run/physical.tot"))),
            expectedFile(prefix + ".totals", database(), true));
}

INSTANTIATE_TEST_SUITE_P(Databases, InventoryVaultAuditProgramGoldenTest,
                         ::testing::Values(GoldenCase{"Active", "walk.db", false, "walk", 0},
                                           GoldenCase{"WithDeleted", "walk.db", true, "walk-D", 0},
                                           GoldenCase{"MissingLogFile", "missing.db", false, "missing", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A deep project tree is walked without exhausting the call stack: 600
// nested projects under a stack limit of 256 KB.
TEST_F(InventoryVaultAuditProgramTest, DeepTreeIsWalkedWithinASmallStack) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/bin/sh and ulimit");
  fixturedb::Database db;
  fixturedb::ItemId parent = fixturedb::kRoot;
  std::string deepest = "$";
  for (int level = 1; level <= 600; ++level) {
    parent = db.addProject(parent, "x");
    deepest += "/x";
  }
  fixturedb::writeDatabase(db, database());
  const std::string day = weekday();
  testsupport::RunResult result =
      testsupport::runProgram("/bin/sh", {"-c", "ulimit -s 256 && exec \"$1\" \"$2\"", "sh",
                                          testsupport::programPath("vaultaudit"), database()},
                              launch());
  EXPECT_EQ(result.exitCode, 0) << result.out;
  const std::string report = dayReport(day);
  std::size_t projectLines = 0;
  for (std::size_t at = report.find("\r\nP  "); at != std::string::npos; at = report.find("\r\nP  ", at + 1))
    ++projectLines;
  EXPECT_EQ(projectLines, 601u);
  EXPECT_NE(report.find("  " + deepest + "\r\n"), std::string::npos);
}

// A long name holding CR LF (and a tab) stays on its own line of the day
// report, each control character shown as "?": no forged "F" line reaches
// the report, and the log names the item by its physical name.
TEST_F(InventoryVaultAuditProgramTest, ControlCharactersInANameShowAsQuestionMarks) {
  fixturedb::Database db;
  const fixturedb::ItemId project = db.addProject(fixturedb::kRoot, "Proj");
  fixturedb::ItemOptions forged;
  forged.shortName = "evil";
  forged.longName = "evil\r\nF     zzzzzzzz          1  $/Proj/forged.txt\tend";
  forged.physical = "qaaaaaaa";
  db.addFile(project, "evil", 5, forged);
  fixturedb::writeDatabase(db, database());
  const std::string day = weekday();
  testsupport::RunResult result = run({database()});
  EXPECT_EQ(result.exitCode, 0) << result.out;
  const std::string report = dayReport(day);
  const std::string shown = "$/Proj/evil??F     zzzzzzzz          1  $/Proj/forged.txt?end";
  EXPECT_NE(report.find("\r\nF     qaaaaaaa"), std::string::npos) << report;
  EXPECT_NE(report.find("  " + shown + "\r\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("\r\nF     zzzzzzzz"), std::string::npos) << report;
  EXPECT_NE(maskTimes(testsupport::readFile(path("run/vaultaudit.log")))
                .find("\r\nWed Jan 02 1980 02:03:55 ERROR : The name of [qaaaaaaa] " + shown +
                      " holds control characters; each is shown as \"?\".\r\n"),
            std::string::npos)
      << testsupport::readFile(path("run/vaultaudit.log"));
}

// --- abnormal ends ------------------------------------------------------------------

const std::string kBanner = "\n vaultaudit v2.05\n\n Pass 1 started at 02:03:55";

std::string endLines(int code, const std::string& cause) {
  return "\n vaultaudit v2.05 ended abnormally. Exit code=[" + std::to_string(code) + "]\n " + cause + "\n";
}

std::string logOf(const std::vector<std::string>& lines) {
  std::string log;
  for (const std::string& line : lines) log += (line.empty() ? "" : "Wed Jan 02 1980 02:03:55 ") + line + "\r\n";
  return log;
}

TEST_F(InventoryVaultAuditProgramTest, LaunchDirectoryGoneEndsWith34) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/bin/sh and a removable working directory");
  testing::writeGoldenDatabase("walk.db", database());
  const std::string gone = path("gone");
  testsupport::makeDirectories(gone);
  // The program starts in a directory that no longer exists.
  testsupport::RunResult result =
      testsupport::runProgram("/bin/sh", {"-c", "cd \"$1\" && rmdir \"$1\" && exec \"$2\" \"$3\"", "sh", gone,
                                          testsupport::programPath("vaultaudit"), database()},
                              dir_.path());
  EXPECT_EQ(result.exitCode, 34);
  EXPECT_EQ(maskTimes(result.out),
            kBanner + endLines(34, "Main() ERROR : Unable to determine current working (launch) directory."));
}

// Under a file-size limit smaller than the working file the write that would
// pass it fails (the program is not ended by SIGXFSZ): the abnormal end of a
// file that cannot be written, and no temporary or day report left.
TEST_F(InventoryVaultAuditProgramTest, FileSizeLimitEndsWith43) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/bin/sh and ulimit");
  testing::writeGoldenDatabase("walk.db", database());
  testsupport::RunResult result = testsupport::runProgram(
      "/bin/sh", {"-c", "ulimit -f 1 && exec env --default-signal \"$1\" \"$2\"", "sh",
                  testsupport::programPath("vaultaudit"), database()},
      launch());
  EXPECT_EQ(result.exitCode, 43) << result.out;
  EXPECT_NE(result.out.find("\n vaultaudit v2.05 ended abnormally. Exit code=[43]\n _writeFile() ERROR : writing "),
            std::string::npos)
      << result.out;
  for (const auto& entry : std::filesystem::directory_iterator(launch())) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    EXPECT_NE(entry.path().filename().string().substr(0, 9), "physical.") << entry.path();
  }
}

TEST_F(InventoryVaultAuditProgramTest, NoNamesDatEndsWith35) {
  testing::writeGoldenDatabase("walk.db", database());
  ASSERT_TRUE(platform::removeFile(platform::joinPath(database(), "names.dat")));
  testsupport::RunResult result = run({database()});
  EXPECT_EQ(result.exitCode, 35);
  const std::string cause = "generateKrtDatHdrCfgFileInfo() ERROR : Unable to open " + platform::joinPath(database(), "names.dat") + ".";
  EXPECT_EQ(maskTimes(result.out), testsupport::consoleLines(kBanner + endLines(35, cause)));
  EXPECT_EQ(maskTimes(testsupport::readFile(path("run/vaultaudit.log"))),
            logOf({"vaultaudit v2.05 started", "Pass 1 started at 02:03:55", cause, "",
                   "vaultaudit v2.05 ended abnormally. Exit code=[35]"}));
  EXPECT_FALSE(testsupport::pathExists(path("run/krt.dat")));
}

// A first parameter that begins with "/": on Windows an option, so "/?"
// gives the usage text and ends 33 with nothing logged; on POSIX a path
// (here one without names.dat), which ends 35 and is logged.
TEST_F(InventoryVaultAuditProgramTest, FirstParameterBeginningWithSlash) {
  for (const char* first : {"/?", "/h", "/D"}) {
    SCOPED_TRACE(first);
    testsupport::RunResult result = run({first});
    const bool logged = testsupport::pathExists(path("run/vaultaudit.log"));
    if (testsupport::kPosix) {
      EXPECT_EQ(result.exitCode, 35);
      EXPECT_TRUE(logged);
    } else {
      EXPECT_EQ(result.exitCode, 33);
      EXPECT_NE(result.out.find(testsupport::consoleLines("\n Syntax : \n vaultaudit PathToVaultDataDirectory -D\n")),
                std::string::npos)
          << result.out;
      EXPECT_FALSE(logged) << "a usage run logs nothing";
    }
    EXPECT_FALSE(testsupport::pathExists(path("run/krt.dat")));
    platform::removeFile(path("run/vaultaudit.log"));
  }
}

TEST_F(InventoryVaultAuditProgramTest, DayReportNameTakenByADirectoryEndsWith42) {
  testing::writeGoldenDatabase("walk.db", database());
  for (const char* day : {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"})
    testsupport::makeDirectories(path(std::string("run/physical.") + day));
  const std::string day = weekday();
  testsupport::RunResult result = run({database()});
  EXPECT_EQ(result.exitCode, 42);
  std::string out = maskTimes(result.out);
  const std::string before = kBanner + "\n Pass 1 run time : 00:00:00\n\n Pass 2 started at 02:03:55";
  const std::string cause = "_openFile() ERROR : Unable to open [" + path("run/physical.") + day +
                            "] 13 EACCES  File not open/read-only/locking-sharing violation/rename-remove error";
  EXPECT_EQ(out, testsupport::consoleLines(before + endLines(42, cause)));
  EXPECT_TRUE(testsupport::pathExists(path("run/krt.dat"))) << "an abnormal end leaves the working file";
}

// Another user's day report in a sticky directory of another user's (the
// launch directory): the report could not be put in its place, so its open
// refuses the run with 42, as for any day report that cannot be created, and
// the file stays as it was (run as an unprivileged user).
TEST_F(InventoryVaultAuditProgramTest, DayReportOfAnotherUsersInAStickyDirectoryEndsWith42) {
  const std::optional<std::string> shared = testsupport::othersStickyDirectory();
  if (!shared) GTEST_SKIP() << testsupport::sharedDirectoryNeeded();
  testing::writeGoldenDatabase("walk.db", database());
  for (const char* day : {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"})
    ASSERT_TRUE(testsupport::plantOthersFile(*shared, std::string("physical.") + day));
  const std::string day = weekday();
  const std::string report = *shared + "/physical." + day;
  const std::string before = testsupport::readFile(report);
  testsupport::RunResult result = testsupport::runProgram(testsupport::programPath("vaultaudit"), {database()}, *shared);
  EXPECT_EQ(result.exitCode, 42);
  const std::string cause = "_openFile() ERROR : Unable to open [" + report +
                            "] 13 EACCES  File not open/read-only/locking-sharing violation/rename-remove error";
  EXPECT_EQ(maskTimes(result.out),
            testsupport::consoleLines(kBanner + "\n Pass 1 run time : 00:00:00\n\n Pass 2 started at 02:03:55" +
                                      endLines(42, cause)));
  EXPECT_EQ(testsupport::readFile(report), before);
  EXPECT_FALSE(testsupport::pathExists(report + ".tmp"));
  EXPECT_FALSE(testsupport::pathExists(*shared + "/physical.tot"));
}

struct ForeignLinkCase {
  const char* name;
  const char* linked;   // the appended file that is another user's link
  int exitCode;
  const char* said;     // what the run says of it (%s: the link), on its console or standard error
};

void PrintTo(const ForeignLinkCase& c, std::ostream* os) { *os << c.name; }

class InventoryVaultAuditForeignLink : public InventoryVaultAuditProgramTest,
                                       public ::testing::WithParamInterface<ForeignLinkCase> {};

// vaultaudit.log and physical.tot are appended to through a link only when
// the link is the user's or root's: another user's link to a file only root
// may write is refused (the totals file ends the run with 42; the log's lines
// are lost, with a warning), and that file is left as it was (run as root).
TEST_P(InventoryVaultAuditForeignLink, IsRefusedAndItsTargetLeftAlone) {
  const ForeignLinkCase& c = GetParam();
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("owners of symbolic links");
  namespace fs = std::filesystem;
  testing::writeGoldenDatabase("walk.db", database());
  launch();
  testsupport::makeDirectories(path("root-only"));
  testsupport::writeFile(path("root-only/kept"), "kept\n");
  fs::permissions(path("root-only/kept"), fs::perms::owner_read | fs::perms::owner_write);
  const std::string link = path("run/") + c.linked;
  fs::create_symlink(path("root-only/kept"), link);
  if (!testsupport::giveToNobody(link)) GTEST_SKIP() << "needs root, to give a link to another user";
  testsupport::RunResult result = run({database()});
  EXPECT_EQ(result.exitCode, c.exitCode) << result.out;
  std::string said = c.said;
  said.replace(said.find("%s"), 2, link);
  EXPECT_NE((result.out + result.err).find(said), std::string::npos)
      << result.out << result.err;
  EXPECT_EQ(testsupport::readFile(path("root-only/kept")), "kept\n");
  EXPECT_TRUE(fs::is_symlink(link));
}

INSTANTIATE_TEST_SUITE_P(
    Files, InventoryVaultAuditForeignLink,
    ::testing::Values(
        ForeignLinkCase{"TotalsFile", "physical.tot", 42,
                        "_openFile() ERROR : Unable to open [%s] 13 EACCES  File not open/read-only/locking-sharing "
                        "violation/rename-remove error"},
        ForeignLinkCase{"ProgramLog", "vaultaudit.log", 0,
                        "vaultaudit: WARNING : the program log %s cannot be written (Permission denied); its lines "
                        "are lost."}),
    [](const ::testing::TestParamInfo<ForeignLinkCase>& info) { return std::string(info.param.name); });

// The working file is never written through a link: one that names a
// device (here one where every write fails) is refused at its open with 42
// and stays as it is. (A write of the working file that fails ends with 43:
// InventoryFaultTest.WorkingFileThatCannotBeWrittenEndsWith43.)
TEST_F(InventoryVaultAuditProgramTest, WorkingFileThatLinksToADeviceIsRefusedWith42) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/dev/full and symbolic links");
  testing::writeGoldenDatabase("walk.db", database());
  launch();
  std::filesystem::create_symlink("/dev/full", path("run/krt.dat"));
  testsupport::RunResult result = run({database()});
  EXPECT_EQ(result.exitCode, 42);
  const std::string cause = "_openFile() ERROR : Unable to open [" + path("run/krt.dat") + "] not a regular file";
  EXPECT_EQ(maskTimes(result.out), kBanner + endLines(42, cause));
  EXPECT_EQ(maskTimes(testsupport::readFile(path("run/vaultaudit.log"))),
            logOf({"vaultaudit v2.05 started", "Pass 1 started at 02:03:55", cause, "",
                   "vaultaudit v2.05 ended abnormally. Exit code=[42]"}));
  EXPECT_TRUE(std::filesystem::is_symlink(path("run/krt.dat")));
}

// A console that cannot be written: a run that would have ended with 0 ends
// as a failed write, 43, with a line on standard error; its files are
// written as usual. A run that fails already keeps its code.
TEST_F(InventoryVaultAuditProgramTest, ConsoleThatCannotBeWrittenEndsWith43) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/dev/full");
  testing::writeGoldenDatabase("walk.db", database());
  const std::string day = weekday();
  testsupport::RunResult result = testsupport::runProgramWithConsole(testsupport::programPath("vaultaudit"),
                                                                     {database()}, launch(), "/dev/full");
  EXPECT_EQ(result.exitCode, runsupport::exitFileWriteFailed);
  EXPECT_EQ(result.err, "vaultaudit: ERROR : the console output could not be written\n");
  EXPECT_EQ(maskTimes(dayReport(day)), expectedFile("walk.report", database(), true));

  result = testsupport::runProgramWithConsole(testsupport::programPath("vaultaudit"), {}, launch(), "/dev/full");
  EXPECT_EQ(result.exitCode, kVaultauditBadParameters);
  EXPECT_EQ(result.err, "vaultaudit: ERROR : the console output could not be written\n");
}

}  // namespace
}  // namespace inventory

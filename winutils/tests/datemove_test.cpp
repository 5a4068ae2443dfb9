/*
 * Tests datemove, which moves a file to a target name whose date letters are replaced by the
 * current date. The tables feed it valid names, bad date strings, moves that fail and wrong
 * argument counts, and the tests compare the exit code, the console text and the files left on
 * disk. These runs happen in process, through one fixture that fixes the clock and checks that the
 * current directory is given back. The name sanitiser is also called directly, and a few tests
 * start the built program, for its console output and for the real clock.
 */
#include "winutils/datemove.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "tools/testsupport/testsupport.h"

namespace {

// Loaded once, before the tests run. The expected console texts below append it directly to the
// error line, so the line break between them has to come from the file itself.
const std::string usageText = testsupport::readFile(testsupport::sourcePath("winutils/tests/expected/datemove_usage.txt"));

// Every run happens on Wednesday 15 December 2004, in <temp>/work.
class WinutilsDatemove : public testsupport::TempDirTest {
 protected:
  // The current directory is noted before the test's runs and compared in TearDown, so a run that
  // leaves the process in another directory fails its own test instead of disturbing a later one.
  void SetUp() override {
    testsupport::makeDirectories(work());
    before_ = platform::currentDirectory().value_or("");
  }
  void TearDown() override { EXPECT_EQ(platform::currentDirectory().value_or(""), before_); }

  // Both the instant and its local calendar time are set, so the expected names do not hang on the
  // time zone of the machine. Each dated name in the tables follows from this one day: dd is 15,
  // mm is 12, mmm is Dec, yy is 04 and ccyy is 2004.
  testsupport::ScopedClock clock_{std::time_t{1103106000}, testsupport::localTimeOf(2004, 12, 15, 10, 20, 0, 3, 349)};

  std::string work() const { return path("work"); }
  std::string inWork(const std::string& name) const { return path("work/" + name); }

  // Runs the command in process from the work directory and returns its exit code. Standard error
  // has to stay empty in each such run, so a test that expects text there cannot use this helper.
  int run(const std::vector<std::string>& args) {
    const testsupport::RunResult result = testsupport::runInProcess(winutils::kDatemoveProgram, args, work());
    // Replaces the text of an earlier run, so console_ holds the output of the last run alone.
    console_.str(result.out);
    EXPECT_EQ(result.err, "");
    return result.exitCode;
  }

  std::ostringstream console_;
  std::string before_;
};

struct MoveCase {
  // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
  // underscores, and has to differ within its table.
  const char* name;
  const char* target;
  const char* moved;   // where the file is found afterwards, relative to the working directory
};

class WinutilsDatemoveMoves : public WinutilsDatemove, public ::testing::WithParamInterface<MoveCase> {};

// Creates the directories that some rows move into, then checks both ends of the move: the source
// is gone and its contents are found under the dated name. The silent console is part of what is
// expected.
TEST_P(WinutilsDatemoveMoves, FileMovesSilentlyToTheDatedName) {
  testsupport::makeDirectories(inWork("archive"));
  testsupport::makeDirectories(inWork("a b+c"));
  const std::string moved = testsupport::nativePath(GetParam().moved);
  // Windows does not allow these characters in file names, so a row whose result keeps them can
  // run on POSIX only.
  if (!testsupport::kPosix && moved.find_first_of("?<>") != std::string::npos)
    GTEST_SKIP() << testsupport::posixOnly("'?', '<' or '>' in a file name");
  testsupport::writeFile(inWork("source.log"), "contents");
  EXPECT_EQ(run({"source.log", testsupport::nativePath(GetParam().target)}), 0);
  EXPECT_EQ(console_.str(), "");
  EXPECT_FALSE(testsupport::pathExists(inWork("source.log")));
  EXPECT_EQ(testsupport::readFile(inWork(moved)), "contents");
}

// The letters between the last underscore and the dot are the date string: in
// "old_name_ddmmyy.txt" only "ddmmyy" is replaced. Cleaning applies only to a file name that
// follows a separator: "a b;c^d[1]=x" becomes "a_bcd_1_-x" under archive, while the row without a
// separator keeps its special characters.
INSTANTIATE_TEST_SUITE_P(
    Table, WinutilsDatemoveMoves,
    ::testing::Values(MoveCase{"DayMonthYear", "backup_ddmmyy.log", "backup_151204.log"},
                      MoveCase{"CenturyYearMonthDay", "backup_ccyymmdd.log", "backup_20041215.log"},
                      MoveCase{"MonthNameDayYear", "backup_mmmddyy.log", "backup_Dec1504.log"},
                      MoveCase{"YearFirstDayLast", "backup_yymmdd.log", "backup_041215.log"},
                      MoveCase{"DayMonthNameCenturyYear", "backup_ddmmmccyy.log", "backup_15Dec2004.log"},
                      MoveCase{"OnlyTheLastUnderscoreCounts", "old_name_ddmmyy.txt", "old_name_151204.txt"},
                      MoveCase{"IntoAnotherDirectory", "archive/backup_mmddyy.log", "archive/backup_121504.log"},
                      MoveCase{"WithoutSeparatorSpecialCharactersStay", "we?ir[d]=+<x>,^_ddmmyy.log",
                               "we?ir[d]=+<x>,^_151204.log"},
                      MoveCase{"FileNameIsSanitised", "archive/a b;c^d[1]=x_ddmmyy.log",
                               "archive/a_bcd_1_-x_151204.log"},
                      MoveCase{"DirectoryIsNotSanitised", "a b+c/x?y_ddmmyy.log", "a b+c/x_y_151204.log"}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

// One refused date string and the number that the error line gives after "code"; the exit code is
// 3 for each row.
struct CodeCase {
  const char* name;
  const char* target;
  int code;
};

class WinutilsDatemoveCodes : public WinutilsDatemove, public ::testing::WithParamInterface<CodeCase> {};

// The date string is judged before anything is moved, so the source file has to be intact
// afterwards.
TEST_P(WinutilsDatemoveCodes, InvalidDateStringIsRefusedAndNothingMoves) {
  testsupport::writeFile(inWork("source.log"), "contents");
  EXPECT_EQ(run({"source.log", GetParam().target}), 3);
  EXPECT_EQ(console_.str(),
            "\n datemove ERROR 3 : invalid path name specifier(s) - code " + std::to_string(GetParam().code) + usageText);
  EXPECT_EQ(testsupport::readFile(inWork("source.log")), "contents");
}

// Code 10 stands for a target without a dot, 11 for no underscore ahead of the dot, 12 for a date
// string that is too short and 13 for one whose letters do not form a date. In "x_ddmmyy.tar.gz"
// the last dot ends the date string, which is then "ddmmyy.tar" and gives 13.
INSTANTIATE_TEST_SUITE_P(Table, WinutilsDatemoveCodes,
                         ::testing::Values(CodeCase{"NoDot", "backup_ddmmyy", 10},
                                           CodeCase{"NoUnderscore", "data.log", 11},
                                           CodeCase{"UnderscoreOnlyAfterTheDot", "data.log_ddmmyy", 11},
                                           CodeCase{"FiveCharacters", "x_ddmmy.log", 12},
                                           CodeCase{"EmptyDateString", "x_.log", 12},
                                           CodeCase{"DayTwice", "x_ddmmdd.log", 13},
                                           CodeCase{"UnknownLetters", "x_ddmmxx.log", 13},
                                           CodeCase{"YearTwice", "x_yyyymmdd.log", 13},
                                           CodeCase{"UpperCase", "x_DDMMYY.log", 13},
                                           CodeCase{"MonthNameThenStrayM", "x_mmmmddyy.log", 13},
                                           CodeCase{"MissingYear", "x_ddmmmdd.log", 13},
                                           CodeCase{"ExtensionAfterTheDateString", "x_ddmmyy.tar.gz", 13}),
                         [](const ::testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.name); });

struct SanitiseCase {
  const char* target;
  const char* sanitised;
};

// Needs neither files nor a clock, so it does without the fixture of the other tests.
class WinutilsDatemoveSanitise : public ::testing::TestWithParam<SanitiseCase> {};

// The function changes its argument in place, and the date letters are still unreplaced at this
// stage. Both strings go through nativePath, so the separator is the one of the system under test.
TEST_P(WinutilsDatemoveSanitise, OnlyTheFileNameAfterTheLastSeparatorChanges) {
  std::string target = testsupport::nativePath(GetParam().target);
  winutils::sanitizeTargetName(target);
  EXPECT_EQ(target, testsupport::nativePath(GetParam().sanitised));
}

// After a separator "?", "[", "]", "<", ">", "," and the space become "_", "=" and "+" become "-",
// and ";" and "^" are dropped. The third row shows them together, and the fourth shows that only
// the part after the last separator is touched. A path that ends in a separator has no file name
// and stays as it is.
INSTANTIATE_TEST_SUITE_P(Table, WinutilsDatemoveSanitise,
                         ::testing::Values(SanitiseCase{"a?b[c]d=e+f<g>h;i,j k_ddmmyy.log", "a?b[c]d=e+f<g>h;i,j k_ddmmyy.log"},
                                           SanitiseCase{"x^y_ddmmyy.log", "x^y_ddmmyy.log"},
                                           SanitiseCase{"dir/a?b[c]d=e+f<g>h;i,j k_ddmmyy.log",
                                                        "dir/a_b_c_d-e-f_g_hi_j_k_ddmmyy.log"},
                                           SanitiseCase{"d^i;r x/^x^;y_ddmmyy.log", "d^i;r x/xy_ddmmyy.log"},
                                           SanitiseCase{"/abs/path/", "/abs/path/"}));

struct FailCase {
  const char* name;
  const char* source;
  const char* target;
  // The target with its date filled in, as the error line shows it.
  const char* newName;
};

class WinutilsDatemoveFailures : public WinutilsDatemove, public ::testing::WithParamInterface<FailCase> {};

// Each row has to fail with code 2 and name the dated target in its message. Both files exist in
// each row, so the last two checks also show that an existing target is not overwritten.
TEST_P(WinutilsDatemoveFailures, MoveRefusedLeavesBothFilesAlone) {
  testsupport::writeFile(inWork("backup.log"), "source");
  testsupport::writeFile(inWork("backup_151204.log"), "earlier");
  const FailCase& c = GetParam();
  EXPECT_EQ(run({c.source, c.target}), 2);
  EXPECT_EQ(console_.str(), std::string("\n datemove ERROR 2 : failed to rename [") + c.source + "] to [" + c.newName +
                                "]" + usageText);
  EXPECT_EQ(testsupport::readFile(inWork("backup.log")), "source");
  EXPECT_EQ(testsupport::readFile(inWork("backup_151204.log")), "earlier");
}

INSTANTIATE_TEST_SUITE_P(
    Table, WinutilsDatemoveFailures,
    ::testing::Values(FailCase{"TargetExists", "backup.log", "backup_ddmmyy.log", "backup_151204.log"},
                      FailCase{"SourceMissing", "missing.log", "other_ddmmyy.log", "other_151204.log"},
                      FailCase{"TargetDirectoryMissing", "backup.log", "nowhere/backup_ddmmyy.log",
                               "nowhere/backup_151204.log"},
                      FailCase{"SourceWithLeadingSlashIsAPath", "/no/such/file.log", "b_ddmmyy.log", "b_151204.log"}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

TEST_F(WinutilsDatemove, MoveAcrossFileSystemsFails) {
  testsupport::writeFile(inWork("backup.log"), "source");
  // Every move fails as if the target lay on another file system, for as long as this object
  // lives. The expected result is an error with the source left in place, not a copy followed by a
  // delete.
  platform::ScopedFault acrossDevices(testsupport::failEvery(platform::SysOp::Move, platform::err::crossDevice));
  EXPECT_EQ(run({"backup.log", "backup_ddmmyy.log"}), 2);
  EXPECT_EQ(console_.str(), "\n datemove ERROR 2 : failed to rename [backup.log] to [backup_151204.log]" + usageText);
  EXPECT_EQ(testsupport::readFile(inWork("backup.log")), "source");
}

// On POSIX the full path starts with "/", which must not be taken for a switch there.
TEST_F(WinutilsDatemove, AbsoluteSourceWithLeadingSlashIsMoved) {
  testsupport::writeFile(path("elsewhere.log"), "contents");
  EXPECT_EQ(run({path("elsewhere.log"), "moved_ddmmyy.log"}), 0);
  EXPECT_EQ(console_.str(), "");
  EXPECT_EQ(testsupport::readFile(inWork("moved_151204.log")), "contents");
}

TEST_F(WinutilsDatemove, LongNewNameIsNotCut) {
  // The new name has 213 characters: 200 for the stem, 9 for "_20041215" and 4 for ".log".
  const std::string stem(200, 'n');
  testsupport::writeFile(inWork("source.log"), "contents");
  EXPECT_EQ(run({"source.log", stem + "_ccyymmdd.log"}), 0);
  EXPECT_EQ(testsupport::readFile(inWork(stem + "_20041215.log")), "contents");
}

struct ArgumentCase {
  const char* name;
  std::vector<std::string> args;
  // Whether the error line comes before the usage text; it is false where the first word is a
  // switch that asks for help.
  bool errorLine;
};

class WinutilsDatemoveArguments : public WinutilsDatemove, public ::testing::WithParamInterface<ArgumentCase> {};

// The exit code is 1 for each row, with or without the error line, so the console text alone tells
// a request for help from a mistake.
TEST_P(WinutilsDatemoveArguments, WrongNumberOfArgumentsGivesUsage) {
  const std::vector<std::string>& args = GetParam().args;
  // On Windows every first word that starts with "/" is a switch, which
  // asks for the usage alone.
  const bool switchWord = !testsupport::kPosix && !args.empty() && args[0].rfind('/', 0) == 0;
  EXPECT_EQ(run(args), 1);
  EXPECT_EQ(console_.str(),
            (GetParam().errorLine && !switchWord ? "\n datemove ERROR 1 : invalid parameters." : "") + usageText);
}

// A first word such as "/?" or "-a" gives the plain usage text even when the number of arguments
// is wrong too. On POSIX "/var/log/file.log" and "/" are paths, so they count as ordinary
// arguments and bring the error line.
INSTANTIATE_TEST_SUITE_P(
    Table, WinutilsDatemoveArguments,
    ::testing::Values(ArgumentCase{"None", {}, false}, ArgumentCase{"SlashQuestion", {"/?"}, false},
                      ArgumentCase{"DashH", {"-h"}, false}, ArgumentCase{"SlashH", {"/h"}, false},
                      ArgumentCase{"OneFile", {"file.log"}, true},
                      ArgumentCase{"OneAbsolutePath", {"/var/log/file.log"}, true},
                      ArgumentCase{"RootDirectoryAlone", {"/"}, true},
                      ArgumentCase{"ThreeAfterAbsolutePath", {"/a/b.log", "c_ddmmyy.log", "d"}, true},
                      ArgumentCase{"ThreeAfterSlashQuestion", {"/?", "b", "c"}, false},
                      ArgumentCase{"OneEmpty", {""}, true}, ArgumentCase{"ThreeFiles", {"a", "b_ddmmyy.c", "d"}, true},
                      ArgumentCase{"ThreeAfterDash", {"-a", "b", "c"}, false}),
    [](const ::testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

// Starts the real executable for the two kinds of refusal, since the other tests of these messages
// call the command in process and do not pass through its main.
TEST_F(WinutilsDatemove, BuiltProgramUsageAndRefusedDateString) {
  auto result = testsupport::runProgram(testsupport::programPath("datemove"), {"file.log"}, work());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, testsupport::consoleLines("\n datemove ERROR 1 : invalid parameters." + usageText));

  testsupport::writeFile(inWork("source.log"), "contents");
  result = testsupport::runProgram(testsupport::programPath("datemove"), {"source.log", "x_ddmmy.log"}, work());
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.out,
            testsupport::consoleLines("\n datemove ERROR 3 : invalid path name specifier(s) - code 12" + usageText));
  EXPECT_TRUE(testsupport::pathExists(inWork("source.log")));
}

// A second round in the same process would show state that the first one left behind, after a
// successful move as well as after a refused call.
TEST_F(WinutilsDatemove, TwoRunsInOneProcessGiveTheSameResult) {
  for (int i = 0; i < 2; ++i) {
    testsupport::writeFile(inWork("source.log"), "contents");
    EXPECT_EQ(run({"source.log", "x_ccyymmdd.log"}), 0);
    EXPECT_EQ(console_.str(), "");
    EXPECT_EQ(testsupport::readFile(inWork("x_20041215.log")), "contents");
    // Clears the target for the next round, because a move onto an existing file is refused.
    std::filesystem::remove(inWork("x_20041215.log"));
    EXPECT_EQ(run({"file.log"}), 1);
    EXPECT_EQ(console_.str(), "\n datemove ERROR 1 : invalid parameters." + usageText);
  }
}

// The built program on the real clock names the file with the local date of
// the day it ran, worked out here apart from the program, from the standard
// clock: on POSIX the program is given a fixed zone 5 hours west of UTC, so
// the date is exact (the one before the run or, past midnight, the one
// after it); Windows takes the system's zone, less than a day from UTC, so
// there the name holds a date within a day of UTC's.
TEST_F(WinutilsDatemove, BuiltProgramNamesTheFileWithTheLocalDateOfTheRealClock) {
  using namespace std::chrono;
  const hours offset = testsupport::kPosix ? hours{-5} : hours{0};
  const hours slack = testsupport::kPosix ? hours{0} : hours{24};
  testsupport::writeFile(inWork("source.log"), "contents");
  // The range opens here and closes after the run, so a run that crosses midnight may carry either
  // date. On POSIX, 03:00 UTC on the 16th less 5 hours is 22:00 on the 15th, so the 15th is
  // expected.
  const sys_days first = floor<days>(system_clock::now() + offset - slack);
  const auto result = testsupport::runProgram(testsupport::programPath("datemove"),
                                              {"source.log", "moved_ccyymmdd.log"}, work(), {"TZ=EST5"});
  const sys_days last = floor<days>(system_clock::now() + offset + slack);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(work())) names.push_back(entry.path().filename().string());
  // The moved file has to be the only entry; a source left behind would make it two. ASSERT stops
  // the test here, because names[0] is read below.
  ASSERT_EQ(names.size(), 1u);
  std::vector<std::string> expected;
  // Steps through the calendar by whole days, so the ends of months and years need no care. Where
  // the slack is 24 hours each way, this normally gives three acceptable names.
  for (sys_days d = first; d <= last; d += days{1}) {
    const year_month_day date{d};
    char name[32];
    std::snprintf(name, sizeof name, "moved_%04d%02u%02u.log", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    expected.push_back(name);
  }
  EXPECT_NE(std::find(expected.begin(), expected.end(), names[0]), expected.end())
      << names[0] << " is not named with the local date " << ::testing::PrintToString(expected);
  EXPECT_EQ(testsupport::readFile(inWork(names[0])), "contents");
}

// A move writes nothing to the console, so it succeeds on one that cannot be
// written; a refused run keeps its own code.
TEST_F(WinutilsDatemove, BuiltProgramOnAConsoleThatCannotBeWritten) {
  // Writes to /dev/full fail as on a full disk, which stands in for a broken console.
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/dev/full");
  testsupport::writeFile(inWork("source.log"), "contents");
  auto result = testsupport::runProgramWithConsole(testsupport::programPath("datemove"), {"source.log", "moved_ccyymmdd.log"},
                                                   work(), "/dev/full");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  result = testsupport::runProgramWithConsole(testsupport::programPath("datemove"), {"file.log"}, work(), "/dev/full");
  // The usage text is lost, yet the code for bad parameters survives; the failed output is told on
  // standard error only.
  EXPECT_EQ(result.exitCode, winutils::kDatemoveBadParameters);
  EXPECT_EQ(result.err, "datemove: ERROR : the console output could not be written\n");
}

}  // namespace

// The built programs, run as processes: exit codes as a calling batch sees
// them, console text and the files written.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <optional>

#include "listingtools/crosswalk.h"
#include "listingtools/reconcile.h"
#include "listingtools/tests/listingtools_testing.h"

namespace {

using listingtesting::crlf;
using listingtesting::expectedFile;

class Programs : public listingtesting::ListingToolsTest {
 protected:
  testsupport::RunResult start(const std::string& program, const std::vector<std::string>& args) {
    return testsupport::runProgram(testsupport::programPath(program), args, dir_.path());
  }
};

TEST_F(Programs, CrosswalkConvertsTheListing) {
  write("physical.txt", expectedFile("crosswalk-physical.txt"));
  const auto result = start("crosswalk", {});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find(testsupport::consoleLines("F  jaaaaaaa   $/Web/index.htm\n\n\n      6 Files  4 Projects\n")),
            std::string::npos);
}

// A directory under the day report's name (whatever the weekday) is refused
// when the report is opened: the message, the report's exit code, and no
// report, temporary file or totals line left behind.
TEST_F(Programs, CrosswalkWithADirectoryUnderItsReportsNameWritesNothing) {
  write("physical.txt", expectedFile("crosswalk-physical.txt"));
  write("physical.tot", "before");
  const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  for (const char* day : days) testsupport::makeDirectories(path(std::string("physical.") + day));
  const auto result = start("crosswalk", {});
  EXPECT_EQ(result.exitCode, listingtools::kCrosswalkReportFailed);
  const std::string head = testsupport::consoleLines("\n ERROR Unable to open output file physical.");
  ASSERT_EQ(result.out.size(), head.size() + 3 + std::string(" for writing").size()) << result.out;
  EXPECT_EQ(result.out.substr(0, head.size()), head);
  EXPECT_EQ(result.out.substr(head.size() + 3), " for writing");
  for (const char* day : days) EXPECT_TRUE(std::filesystem::is_empty(path(std::string("physical.") + day))) << day;
  EXPECT_EQ(read("physical.tot"), "before");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), std::filesystem::directory_iterator{}), 9);
}

TEST_F(Programs, WipebatchWritesItsBatch) {
  write("trashlist.txt", crlf(expectedFile("trashlist.txt")));
  const auto result = start("wipebatch", {"trashlist.txt"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, testsupport::consoleLines("Number of files to be purged =[6]\n"));
  EXPECT_EQ(read("purge.bar"), crlf(expectedFile("purge.bar")));
}

TEST_F(Programs, WipebatchWithoutItsListEndsWithOne) {
  const auto result = start("wipebatch", {"trashlist.txt"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out.rfind(testsupport::consoleLines("\n Unable to open trashlist.txt list of deleted files"), 0), 0u);
}

TEST_F(Programs, DropbatchWithoutParameterEndsWithMinusOne) {
  const auto result = start("dropbatch", {});
  // POSIX keeps only the low eight bits of the code; Windows shows it whole.
  EXPECT_EQ(result.exitCode, testsupport::kPosix ? 255 : -1);
  EXPECT_EQ(result.out.rfind(testsupport::consoleLines("\n dropbatch V1.4 syntax:"), 0), 0u);
}

const char kDropbatchUsage[] =
    "\n dropbatch V1.4 syntax:\n dropbatch InputFileName\n\n The input file is a list of of fully qualified"
    "\n Vault tree project file names, one per line.\n\n The input file MUST be reverse sorted to ensure"
    "\n that child directories list before their parents\n in order to avoid unexpected results!"
    "\n\n The output file is : ssdel.bar\n";

// On POSIX a run that waited for its list without end would hold the test:
// it is ended after this long and fails by its status.
constexpr const char* kHangGuardSeconds = "60";

struct DropbatchWordCase {
  const char* name;
  const char* word;
  const char* console;   // what the run shows: the usage text, or a refusal
  bool windowsOnly;
};

class DropbatchWords : public Programs, public ::testing::WithParamInterface<DropbatchWordCase> {};

// The help words wipebatch takes ask dropbatch for its usage text, and on
// Windows a list name that no file can have is refused: either ends at once
// with -1, nothing waited for, and the directory as it was, the
// administrator's reviewed ssdel.bar included (no lock, no temporary).
TEST_P(DropbatchWords, EndAtOnceAndTouchNothing) {
  const DropbatchWordCase& c = GetParam();
  if (c.windowsOnly && testsupport::kPosix) GTEST_SKIP() << "POSIX file names may hold \"?\" and \"*\"";
  write("ssdel.bar", "the reviewed batch");
  const std::string program = testsupport::programPath("dropbatch");
  const auto result = testsupport::kPosix ? testsupport::runProgram("/usr/bin/timeout", {kHangGuardSeconds, program, c.word},
                                                                    dir_.path())
                                          : start("dropbatch", {c.word});
  // POSIX keeps only the low eight bits of the code; Windows shows it whole.
  EXPECT_EQ(result.exitCode, testsupport::kPosix ? 255 : -1);
  EXPECT_EQ(result.out, testsupport::consoleLines(c.console));
  EXPECT_EQ(testsupport::directoryNames(dir_.path()), std::vector<std::string>{"ssdel.bar"});
  EXPECT_EQ(read("ssdel.bar"), "the reviewed batch");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DropbatchWords,
    ::testing::Values(DropbatchWordCase{"SlashQuestion", "/?", kDropbatchUsage, false},
                      DropbatchWordCase{"SlashH", "/h", kDropbatchUsage, false},
                      DropbatchWordCase{"DashQuestion", "-?", kDropbatchUsage, false},
                      DropbatchWordCase{"DashH", "-h", kDropbatchUsage, false},
                      DropbatchWordCase{"DashUpperH", "-H", kDropbatchUsage, false},
                      DropbatchWordCase{"DashHelp", "-help", kDropbatchUsage, false},
                      DropbatchWordCase{"QuestionMarkInAName", "delete?.lst",
                                        "\nERROR The input file delete?.lst cannot exist: a file name holds no \"?\" "
                                        "or \"*\"\n",
                                        true},
                      DropbatchWordCase{"StarInAName", "*.lst",
                                        "\nERROR The input file *.lst cannot exist: a file name holds no \"?\" or "
                                        "\"*\"\n",
                                        true}),
    [](const auto& info) { return std::string(info.param.name); });

// A run that is stopped while it waits for its list leaves nothing behind: no
// temporary of its batch, no lock; it ends as the signal ends it.
class DropbatchStopped : public Programs, public ::testing::WithParamInterface<const char*> {};

TEST_P(DropbatchStopped, WhileWaitingLeavesNoTemporary) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/bin/sh and signals");
  const testsupport::StoppedRun run = testsupport::stopBySignal(testsupport::programPath("dropbatch"), {"delete.lst"},
                                                                dir_.path(), {}, "ssdel.bar.tmp", GetParam());
  EXPECT_EQ(run.endedBy, GetParam());
  EXPECT_EQ(run.left, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, DropbatchStopped, ::testing::Values("TERM", "INT", "HUP"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_F(Programs, ReconcileWritesItsReport) {
  write("treecount.txt", listingtesting::treeReport({{3, "$/"}, {2, "$/Src"}, {0, "$/Src/Old"}, {1, "$/Web"}}));
  write("physical.Tue", crlf(expectedFile("crosswalk-report.txt")));
  const auto result = start("reconcile", {"treecount.txt", "physical.Tue"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find("\n      4          4    <--- Total Projects"), std::string::npos);
  EXPECT_NE(read("reconcile.txt").find("\r\n      0          0    <--- Total Files (Differences)"), std::string::npos);
}

// An input named like the temporary file of the program's output is the
// user's file: it is read, never emptied, written or removed, and the output
// is written under another temporary name.
TEST_F(Programs, InputNamedLikeTheOutputsTemporaryIsLeftAsItIs) {
  const std::string list = crlf(expectedFile("trashlist.txt"));
  write("purge.bar.tmp", list);
  const auto wiped = start("wipebatch", {"purge.bar.tmp"});
  EXPECT_EQ(wiped.exitCode, 0) << wiped.out;
  EXPECT_EQ(read("purge.bar"), crlf(expectedFile("purge.bar")));
  EXPECT_EQ(read("purge.bar.tmp"), list);

  const std::string tree = listingtesting::treeReport({{3, "$/"}, {2, "$/Src"}, {0, "$/Src/Old"}, {1, "$/Web"}});
  write("reconcile.txt.tmp", tree);
  write("physical.Tue", crlf(expectedFile("crosswalk-report.txt")));
  const auto reconciled = start("reconcile", {"reconcile.txt.tmp", "physical.Tue"});
  EXPECT_EQ(reconciled.exitCode, 0) << reconciled.out;
  EXPECT_NE(read("reconcile.txt").find("\r\n      0          0    <--- Total Files (Differences)"), std::string::npos);
  EXPECT_EQ(read("reconcile.txt.tmp"), tree);
}

// An input that is reconcile.txt itself, however it is named (a link to it,
// "./", a detour through a directory), would be emptied by a failed run and
// replaced by a successful one: it is refused before anything is done and
// left as it is.
struct OwnOutputCase {
  const char* name;
  const char* input;   // the name given for reconcile.txt
  bool tree;           // given as the tree report, else as the day report
  bool posixOnly;      // a symbolic link
};

void PrintTo(const OwnOutputCase& c, std::ostream* os) { *os << c.name; }

class ReconcileOwnOutput : public Programs, public ::testing::WithParamInterface<OwnOutputCase> {};

TEST_P(ReconcileOwnOutput, IsRefusedAndLeftAsItIs) {
  const OwnOutputCase& c = GetParam();
  if (c.posixOnly && !testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("symbolic links");
  // A tree report cut in a project line, and a day report: the run would end
  // with 251, or write its report.
  const std::string tree = listingtesting::treeReport({{3, "$/"}, {2, "$/Src"}});
  const std::string cut = tree.substr(0, tree.find("$/Src") + 5);
  const std::string day = crlf(expectedFile("crosswalk-report.txt"));
  const std::string mine = c.tree ? cut : day;
  write("reconcile.txt", mine);
  write(c.tree ? "physical.Tue" : "treecount.txt", c.tree ? day : tree);
  testsupport::makeDirectories(path("sub"));
  std::filesystem::create_hard_link(path("reconcile.txt"), path("hard.txt"));
  if (testsupport::kPosix) std::filesystem::create_symlink("reconcile.txt", path("soft.txt"));
  const std::vector<std::string> args =
      c.tree ? std::vector<std::string>{c.input, "physical.Tue"} : std::vector<std::string>{"treecount.txt", c.input};
  const auto result = start("reconcile", args);
  EXPECT_EQ(result.exitCode, listingtools::kReconcileOutputFailed);
  EXPECT_EQ(result.out, testsupport::consoleLines(std::string("\n ERROR The ") +
                                                  (c.tree ? "treecount" : "physical.day") + " file " + c.input +
                                                  " is the output file reconcile.txt; it is left as it is\n"));
  EXPECT_EQ(read("reconcile.txt"), mine);
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReconcileOwnOutput,
    ::testing::Values(OwnOutputCase{"TreeReportByItsName", "reconcile.txt", true, false},
                      OwnOutputCase{"TreeReportThroughDotSlash", "./reconcile.txt", true, false},
                      OwnOutputCase{"TreeReportThroughADirectory", "sub/../reconcile.txt", true, false},
                      OwnOutputCase{"TreeReportByAHardLink", "hard.txt", true, false},
                      OwnOutputCase{"TreeReportByASymbolicLink", "soft.txt", true, true},
                      OwnOutputCase{"DayReportByItsName", "reconcile.txt", false, false},
                      OwnOutputCase{"DayReportByASymbolicLink", "soft.txt", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A report the administrator restricted keeps its permissions when a run
// replaces it: it is written aside and renamed over the earlier one.
TEST_F(Programs, ReplacedReportKeepsTheModeOfTheOneItReplaces) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("permission bits");
  namespace fs = std::filesystem;
  write("treecount.txt", listingtesting::treeReport({{3, "$/"}, {2, "$/Src"}, {0, "$/Src/Old"}, {1, "$/Web"}}));
  write("physical.Tue", crlf(expectedFile("crosswalk-report.txt")));
  for (fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                         fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read}) {
    write("reconcile.txt", "an earlier report");
    fs::permissions(path("reconcile.txt"), mode);
    const auto result = start("reconcile", {"treecount.txt", "physical.Tue"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_NE(read("reconcile.txt"), "an earlier report");
    EXPECT_EQ(fs::status(path("reconcile.txt")).permissions(), mode) << static_cast<int>(mode);
  }
}

TEST_F(Programs, ReconcileWithADirectoryUnderItsReportsNameWritesNothing) {
  write("treecount.txt", listingtesting::treeReport({{3, "$/"}}));
  write("physical.Tue", crlf(expectedFile("crosswalk-report.txt")));
  testsupport::makeDirectories(path("reconcile.txt"));
  const auto result = start("reconcile", {"treecount.txt", "physical.Tue"});
  EXPECT_EQ(result.exitCode, listingtools::kReconcileOutputFailed);
  EXPECT_EQ(result.out,
            testsupport::consoleLines("\n Opening output file reconcile.txt\n ERROR Unable to open output file reconcile.txt"));
  EXPECT_TRUE(std::filesystem::is_empty(path("reconcile.txt")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), std::filesystem::directory_iterator{}), 3);
}

// A tree count beyond the largest 32-bit count cannot be taken: the run ends
// as on a tree report that cannot be read, and the report is left empty.
TEST_F(Programs, ReconcileRefusesATreeCountTooLargeToHold) {
  std::string tree = listingtesting::treeReport({{1, "$/A"}});
  tree.insert(tree.find("\r\n\r\n      1 Files") + 2, "2147483648 $/Big\r\n");
  write("treecount.txt", tree);
  write("physical.Tue", crlf(expectedFile("crosswalk-report.txt")));
  const auto result = start("reconcile", {"treecount.txt", "physical.Tue"});
  EXPECT_EQ(result.exitCode, listingtools::kReconcileTreeReportFailed);
  EXPECT_EQ(result.out, testsupport::consoleLines("\n Opening output file reconcile.txt\nERROR File count [2147483648] too "
                                                 "large in treecount file treecount.txt"));
  EXPECT_EQ(read("reconcile.txt"), "");
}

TEST_F(Programs, ReconcileWithOneParameterEndsWith253) {
  EXPECT_EQ(start("reconcile", {"treecount.txt"}).exitCode, 253);
}

// A FIFO given as an input is refused at its open like a file that cannot be
// opened, without waiting for a writer: the input's message and code, and no
// temporary file left behind.
struct FifoInputCase {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  const char* fifo;
  int code;
  const char* message;
};

void PrintTo(const FifoInputCase& c, std::ostream* os) { *os << c.name; }

class ProgramsWithAFifoInput : public Programs, public ::testing::WithParamInterface<FifoInputCase> {};

TEST_P(ProgramsWithAFifoInput, RefuseItAsAnInputThatCannotBeOpened) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("FIFOs");
  const FifoInputCase& c = GetParam();
  write("treecount.txt", listingtesting::treeReport({{1, "$/"}}));
  write("physical.Tue", crlf(expectedFile("crosswalk-report.txt")));
  ASSERT_EQ(testsupport::runProgram("/usr/bin/mkfifo", {path(c.fifo)}, dir_.path()).exitCode, 0);
  const auto result = start(c.program, c.args);
  EXPECT_EQ(result.exitCode, c.code);
  EXPECT_NE(result.out.find(c.message), std::string::npos) << result.out;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramsWithAFifoInput,
    ::testing::Values(
        FifoInputCase{"CrosswalkListing", "crosswalk", {}, "physical.txt", listingtools::kCrosswalkInputFailed,
                      "\n ERROR Unable to open input file physical.txt for read"},
        FifoInputCase{"ReconcileTreeReport", "reconcile", {"tree.fifo", "physical.Tue"}, "tree.fifo",
                      listingtools::kReconcileTreeReportFailed, "\nERROR Unable to open treecount file tree.fifo"},
        FifoInputCase{"ReconcileDayReport", "reconcile", {"treecount.txt", "day.fifo"}, "day.fifo",
                      listingtools::kReconcileDayReportFailed, "\nERROR Unable to open physical.day file day.fifo"}),
    [](const auto& info) { return std::string(info.param.name); });

// Batches in shared directories: nothing another user left there is
// trusted.
class ListingSharedDirectory : public listingtesting::ListingToolsTest {};

// Another user's purge.bar at 0666 in a directory that every user may write,
// with the sticky bit: root's batch that replaces it keeps the mode and group
// a new batch gets, so the other user cannot add lines to the batch the
// administrator will run (run as root).
TEST_F(ListingSharedDirectory, WipebatchOverABatchAnotherUserPlantedKeepsItsOwnMode) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("owners, modes and sticky directories");
  namespace fs = std::filesystem;
  for (const char* directory : {"fresh", "shared"}) {
    testsupport::makeDirectories(path(directory));
    testsupport::writeFile(path(directory) + "/deleted.txt", "$/Web/old.htm\n");
  }
  fs::permissions(path("shared"), fs::perms::all | fs::perms::sticky_bit);
  testsupport::writeFile(path("shared/purge.bar"), "planted");
  fs::permissions(path("shared/purge.bar"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                fs::perms::group_write | fs::perms::others_read |
                                                fs::perms::others_write);
  if (!testsupport::giveToNobody(path("shared/purge.bar"))) GTEST_SKIP() << "needs root, to give a file to another user";
  for (const char* directory : {"fresh", "shared"}) {
    const auto result = testsupport::runProgram(testsupport::programPath("wipebatch"), {"deleted.txt"}, path(directory));
    EXPECT_EQ(result.exitCode, 0) << directory << result.out;
  }
  EXPECT_EQ(testsupport::readFile(path("shared/purge.bar")), testsupport::readFile(path("fresh/purge.bar")));
  EXPECT_EQ(testsupport::modeAndOwners(path("shared/purge.bar")), testsupport::modeAndOwners(path("fresh/purge.bar")));
}

// Another user's purge.bar in a sticky directory of another user's: the
// batch could not be put in its place, so the run is refused at the open with
// its code for a batch that cannot be created, and the file stays as it was
// (run as an unprivileged user).
TEST_F(ListingSharedDirectory, WipebatchOverAnotherUsersBatchIsRefusedAtTheOpen) {
  const std::optional<std::string> shared = testsupport::othersStickyDirectory();
  if (!shared) GTEST_SKIP() << testsupport::sharedDirectoryNeeded();
  ASSERT_TRUE(testsupport::plantOthersFile(*shared, "purge.bar"));
  testsupport::writeFile(*shared + "/deleted.txt", "$/Web/old.htm\n");
  const std::string before = testsupport::readFile(*shared + "/purge.bar");
  const auto result = testsupport::runProgram(testsupport::programPath("wipebatch"), {"deleted.txt"}, *shared);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, testsupport::consoleLines("\n ERROR Unable to create purge.bar"));
  EXPECT_EQ(testsupport::readFile(*shared + "/purge.bar"), before);
  EXPECT_FALSE(testsupport::pathExists(*shared + "/purge.bar.tmp"));
}

}  // namespace

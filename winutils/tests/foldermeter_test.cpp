/*
 * Tests foldermeter by building a small tree of files, running the command on it and comparing the
 * whole report file, byte for byte, with the expected text. The tables cover the verdict
 * arithmetic, recursion, faults injected during the walk and wrong arguments; other tests use real
 * permissions, symbolic links, long paths and a report that cannot be written. Most runs happen in
 * process through one fixture, and a few start the built program. A directory that could not be
 * measured has to end the run with 1 and be named in the report, even when the verdict reads
 * "under".
 */
#include "winutils/foldermeter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "platform/path.h"
#include "tools/testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;

// The command's megabytes are binary, unlike powers of ten: 1 MB is 1048576 bytes and 1 GB is 1024
// times that, 1073741824 bytes.
constexpr std::uint64_t MiB = 1048576;
constexpr std::uint64_t GiB = 1024 * MiB;

// Report files are written with CR LF line ends.
using testsupport::crlf;

// Opens each report. It starts with a line end and has none at its close, since the line that
// follows brings its own.
const std::string header = "\nfoldermeter disk space monitor V1.4";

// A measured tree lives in <temp>/tree, the run starts in <temp>/work and
// names the tree as "../tree", so every report text is fixed.
class WinutilsFoldermeter : public testsupport::TempDirTest {
 protected:
  // The tree and the work directory are siblings, so the report written into the work directory is
  // not counted in the totals.
  void SetUp() override {
    testsupport::makeDirectories(work());
    testsupport::makeDirectories(path("tree"));
    before_ = platform::currentDirectory().value_or("");
  }
  void TearDown() override { EXPECT_EQ(platform::currentDirectory().value_or(""), before_); }

  std::string work() const { return path("work"); }
  // Reads the raw bytes, CR LF included, so an expected text has to pass through crlf() before it
  // is compared.
  std::string report() const { return testsupport::readFile(path("work/foldermeter.txt")); }

  // A file of the given size; large ones are sparse, so they cost no disk.
  void makeFile(const std::string& relative, std::uint64_t size) {
    // The parents are created on the way, so "sub/deeper/c.dat" needs no preparation. The file is
    // first written empty and then extended to its size.
    const fs::path p = path("tree/" + relative);
    fs::create_directories(p.parent_path());
    testsupport::writeFile(p.string(), "");
    fs::resize_file(p, size);
  }

  // Runs the command in process from the work directory, keeps its console text in console_ and
  // returns the exit code. Standard error has to stay empty, and the text of an earlier run is
  // replaced.
  int run(const std::vector<std::string>& args) {
    const testsupport::RunResult result = testsupport::runInProcess(winutils::kFoldermeterProgram, args, work());
    console_.str(result.out);
    EXPECT_EQ(result.err, "");
    return result.exitCode;
  }

  std::ostringstream console_;
  std::string before_;
};

struct SizeCase {
  const char* name;
  // Paths relative to the tree, each with its size in bytes.
  std::vector<std::pair<std::string, std::uint64_t>> files;
  // Needed only for directories that stay empty; the others come into being with their files.
  std::vector<std::string> directories;
  std::vector<std::string> args;   // after the directory "../tree"
  // The verdict with its leading line end; the test adds the header before it and the final line
  // end after it.
  const char* line;
  int exitCode;
};

class WinutilsFoldermeterSizes : public WinutilsFoldermeter, public ::testing::WithParamInterface<SizeCase> {};

// Builds the tree of the row, puts "../tree" ahead of the row's own arguments and compares the
// complete report, so an extra or missing line fails as well.
TEST_P(WinutilsFoldermeterSizes, ReportHoldsTheVerdictLine) {
  const SizeCase& c = GetParam();
  for (const auto& [name, size] : c.files) makeFile(name, size);
  for (const auto& d : c.directories) testsupport::makeDirectories(path("tree/" + d));
  std::vector<std::string> args{"../tree"};
  args.insert(args.end(), c.args.begin(), c.args.end());

  EXPECT_EQ(run(args), c.exitCode);
  EXPECT_EQ(console_.str(), "");
  EXPECT_EQ(report(), crlf(header + c.line + "\n"));
}

// Megabytes are cut and gigabytes rounded: 1572864 bytes are 1.5 MB and show as 1 MB, while
// 10485759 bytes show as 9 MB and 0.01 GB. A total equal to the threshold is over it, so an empty
// directory against 0 is over. The recursion switch is known by its second letter, which lets
// "-r", "/R" and "xr" through, and it is heeded only as the third of exactly three arguments. Dot
// files count, but dot directories are not entered: 10 + 5 + 20 + 30 gives 65 bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, WinutilsFoldermeterSizes,
    ::testing::Values(
        SizeCase{"ThreeFilesUnderTen",
                 {{"a.dat", 1000}, {"b.dat", 2000}, {"c.dat", 1569864}},
                 {},
                 {"10"},
                 "\nExcluding any sub-directories, directory ../tree contains 3 files totalling: 0.00 GB 1 MB "
                 "1572864 bytes and is under the 10 MB threshold.",
                 0},
        SizeCase{"EqualityIsOver",
                 {{"a.dat", 10 * MiB}},
                 {},
                 {"10"},
                 "\nExcluding any sub-directories, directory ../tree contains 1 files totalling: 0.01 GB 10 MB "
                 "10485760 bytes and is OVER the 10 MB threshold.",
                 1},
        SizeCase{"OneByteBelowIsUnder",
                 {{"a.dat", 10 * MiB - 1}},
                 {},
                 {"10"},
                 "\nExcluding any sub-directories, directory ../tree contains 1 files totalling: 0.01 GB 9 MB "
                 "10485759 bytes and is under the 10 MB threshold.",
                 0},
        SizeCase{"EmptyDirectoryAgainstZero",
                 {},
                 {},
                 {"0"},
                 "\nExcluding any sub-directories, directory ../tree contains 0 files totalling: 0.00 GB 0 MB "
                 "0 bytes and is OVER the 0 MB threshold.",
                 1},
        SizeCase{"ThresholdWithoutDigitsIsZero",
                 {{"a.dat", 5}},
                 {},
                 {"ten"},
                 "\nExcluding any sub-directories, directory ../tree contains 1 files totalling: 0.00 GB 0 MB "
                 "5 bytes and is OVER the 0 MB threshold.",
                 1},
        SizeCase{"NegativeThresholdIsOver",
                 {{"a.dat", 5}},
                 {},
                 {" -5MB"},
                 "\nExcluding any sub-directories, directory ../tree contains 1 files totalling: 0.00 GB 0 MB "
                 "5 bytes and is OVER the -5 MB threshold.",
                 1},
        SizeCase{"OneGigabyteUnderFiveThousand",
                 {{"big.dat", GiB}},
                 {},
                 {"5000"},
                 "\nExcluding any sub-directories, directory ../tree contains 1 files totalling: 1.00 GB 1024 MB "
                 "1073741824 bytes and is under the 5000 MB threshold.",
                 0},
        SizeCase{"FileOverFourGigabytesCountsWhole",
                 {{"huge.dat", 5 * GiB + 123}},
                 {},
                 {"5120"},
                 "\nExcluding any sub-directories, directory ../tree contains 1 files totalling: 5.00 GB 5120 MB "
                 "5368709243 bytes and is OVER the 5120 MB threshold.",
                 1},
        SizeCase{"RecursionWithoutSubdirectories",
                 {{"a.dat", 7}},
                 {},
                 {"10", "-r"},
                 "\nThe stand-alone directory ../tree contains 1 files totalling: 0.00 GB 0 MB 7 bytes and is "
                 "under the 10 MB threshold.",
                 0},
        SizeCase{"RecursionIntoAnEmptySubdirectory",
                 {{"a.dat", 7}},
                 {"empty"},
                 {"10", "/R"},
                 "\nIncluding it's sub-directories, directory ../tree contains 1 files totalling: 0.00 GB 0 MB "
                 "7 bytes and is under the 10 MB threshold.",
                 0},
        SizeCase{"RecursionCountsDotFilesButSkipsDotDirectories",
                 {{"a.dat", 10}, {".hidden", 5}, {"sub/b.dat", 20}, {"sub/deeper/c.dat", 30}, {".dot/d.dat", 1000}},
                 {},
                 {"10", "xr"},
                 "\nIncluding it's sub-directories, directory ../tree contains 4 files totalling: 0.00 GB 0 MB "
                 "65 bytes and is under the 10 MB threshold.",
                 0},
        SizeCase{"WithoutRecursionOnlyTheTopLevel",
                 {{"a.dat", 10}, {".hidden", 5}, {"sub/b.dat", 20}},
                 {},
                 {"10"},
                 "\nExcluding any sub-directories, directory ../tree contains 2 files totalling: 0.00 GB 0 MB "
                 "15 bytes and is under the 10 MB threshold.",
                 0},
        SizeCase{"FourArgumentsIgnoreTheSwitch",
                 {{"a.dat", 10}, {"sub/b.dat", 20}},
                 {},
                 {"10", "-r", "extra"},
                 "\nExcluding any sub-directories, directory ../tree contains 1 files totalling: 0.00 GB 0 MB "
                 "10 bytes and is under the 10 MB threshold.",
                 0}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// Four entries are expected, the two files and the two links, with only the files adding bytes:
// 100 + 50 = 150. Following the directory link would count g.dat a second time, and following the
// file link would add another 100.
TEST_F(WinutilsFoldermeter, SymbolicLinksAreEntriesOfSizeZeroAndNeverFollowed) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("symbolic links");
  makeFile("f.dat", 100);
  makeFile("sub/g.dat", 50);
  fs::create_symlink(path("tree/f.dat"), path("tree/file-link"));
  fs::create_directory_symlink(path("tree/sub"), path("tree/dir-link"));
  EXPECT_EQ(run({"../tree", "1", "-r"}), 0);
  EXPECT_EQ(report(), crlf(header +
                           "\nIncluding it's sub-directories, directory ../tree contains 4 files totalling: 0.00 GB "
                           "0 MB 150 bytes and is under the 1 MB threshold.\n"));
}

// A subdirectory that cannot be entered, or entered but not listed, is passed
// over: the directory that holds it is not counted twice, and the walk goes on
// with its next sibling; the report names it after the verdict and the run
// ends with 1, never with the all-clear. When the way back up by the full
// path is refused the walk climbs by "..", and still keeps its place.
struct WalkFaultCase {
  const char* name;
  // The platform call that is made to fail: changing into a directory, or opening its listing.
  platform::SysOp op;
  const char* refusedIn;   // the fault strikes here (relative to the tree), "" for the tree itself
  bool byCurrentDirectory; // true: matched against the current directory, else against the call's path
  const char* line;
  const char* failure;     // the report's line for the directory passed over, "" for none
  int exitCode;
};

// A failure line of the table as this system shows it: the name of the
// directory passed over joined with the layer's separator, and a refused
// access by this system's number and text.
std::string nativeFailure(std::string failure) {
  if (testsupport::kPosix) return failure;
  // The searched text has nine characters, so the slash after "tree" stands at offset 8. Each
  // search starts one character further on, so the loop ends whatever the separator is.
  for (std::size_t at = failure.find("[../tree/"); at != std::string::npos; at = failure.find("[../tree/", at + 1))
    failure[at + 8] = platform::kPathSeparator;
  const std::string posixDenied = "[13] Permission denied";
  // The table holds the POSIX number and text for refused access; Windows reports the same refusal
  // as error 5 with its own wording.
  if (const std::size_t at = failure.find(posixDenied); at != std::string::npos)
    failure.replace(at, posixDenied.size(), "[5] " + platform::systemErrorText(5));
  return failure;
}

class WinutilsFoldermeterWalkFaults : public WinutilsFoldermeter,
                                      public ::testing::WithParamInterface<WalkFaultCase> {};

// The sizes tell which directories were measured. Without "locked" the total is 100 + 1 + 10 = 111
// bytes in 3 files, and with it 2111 in 5. A walk that lost its place would miss a sibling or
// count the top directory twice, and either one changes these numbers.
TEST_P(WinutilsFoldermeterWalkFaults, WalkKeepsItsPlace) {
  const WalkFaultCase& c = GetParam();
  makeFile("top.dat", 100);
  makeFile("aaa/x.dat", 1);
  makeFile("locked/y.dat", 1000);
  makeFile("locked/inner/w.dat", 1000);
  makeFile("zzz/z.dat", 10);
  // The canonical path has symbolic links resolved, as the system's current directory does; a
  // temporary directory reached through a link would otherwise never match. An empty refusedIn
  // selects the tree itself.
  const std::string target = *c.refusedIn ? platform::joinPath(fs::canonical(path("tree")).string(), c.refusedIn)
                                          : fs::canonical(path("tree")).string();
  // The current directory is read straight from the system: asking the layer
  // from inside its own fault hook would consult the hook again.
  platform::ScopedFault refuse([&c, &target](platform::SysOp op, const std::string& p) {
    // An empty Fault lets the call go ahead, so other operations run normally.
    if (op != c.op) return platform::Fault{};
    // A listing is opened as ".", so only the current directory tells which one is meant. A
    // directory change is matched by its path, either in full or as the bare name used from the
    // parent.
    const bool struck = c.byCurrentDirectory ? fs::current_path().string() == target && p == "."
                                             : p == target || p == c.refusedIn;
    return struck ? platform::Fault{platform::err::accessDenied, 0} : platform::Fault{};
  });
  EXPECT_EQ(run({"../tree", "1", "-r"}), c.exitCode);
  EXPECT_EQ(report(), crlf(header + c.line + nativeFailure(c.failure) + "\n"));
}

// In the first two rows "locked" is left out along with its subdirectory, and the code is 1
// although 111 bytes are under the threshold. When the top directory itself cannot be listed,
// nothing is counted and it is called stand-alone. In the last row the way back has another route,
// so all 2111 bytes are found, no failure line appears and the code is 0.
INSTANTIATE_TEST_SUITE_P(
    Table, WinutilsFoldermeterWalkFaults,
    ::testing::Values(
        WalkFaultCase{"EnteringRefused", platform::SysOp::ChangeDirectory, "locked", false,
                      "\nIncluding it's sub-directories, directory ../tree contains 3 files totalling: 0.00 GB 0 MB "
                      "111 bytes and is under the 1 MB threshold.",
                      "\nUnable to enter directory [../tree/locked]. Err=[measureDirectory GetLastError=[13] "
                      "Permission denied\n]",
                      1},
        WalkFaultCase{"ListingRefused", platform::SysOp::DirectoryOpen, "locked", true,
                      "\nIncluding it's sub-directories, directory ../tree contains 3 files totalling: 0.00 GB 0 MB "
                      "111 bytes and is under the 1 MB threshold.",
                      "\nUnable to list directory [../tree/locked]. Err=[measureDirectory GetLastError=[13] "
                      "Permission denied\n]",
                      1},
        WalkFaultCase{"TopDirectoryListingRefused", platform::SysOp::DirectoryOpen, "", true,
                      "\nThe stand-alone directory ../tree contains 0 files totalling: 0.00 GB 0 MB "
                      "0 bytes and is under the 1 MB threshold.",
                      "\nUnable to list directory [../tree]. Err=[measureDirectory GetLastError=[13] "
                      "Permission denied\n]",
                      1},
        WalkFaultCase{"WayBackByFullPathRefused", platform::SysOp::ChangeDirectory, "", false,
                      "\nIncluding it's sub-directories, directory ../tree contains 5 files totalling: 0.00 GB 0 MB "
                      "2111 bytes and is under the 1 MB threshold.",
                      "", 0}),
    [](const ::testing::TestParamInfo<WalkFaultCase>& info) { return std::string(info.param.name); });

// A directory whose name holds a line feed (and a CR) that cannot be
// entered: its failure line shows each control character as "?" and stays
// one line.
TEST_F(WinutilsFoldermeter, ControlCharactersInADirectoryNameShowAsQuestionMarks) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("control characters in file names");
  // The text after the line feed looks like a failure line of its own; printed unchanged, it would
  // read as a second refused directory.
  const std::string name = "lo\nUnable to enter directory [forged]\rck";
  makeFile(name + "/y.dat", 10);
  // The walk enters a subdirectory by its bare name, so comparing the path with the name hits this
  // one change and lets the others through.
  platform::ScopedFault refuse([&name](platform::SysOp op, const std::string& p) {
    return op == platform::SysOp::ChangeDirectory && p == name ? platform::Fault{platform::err::accessDenied, 0}
                                                               : platform::Fault{};
  });
  EXPECT_EQ(run({"../tree", "1", "-r"}), 1);
  EXPECT_EQ(report(), crlf(header +
                           "\nIncluding it's sub-directories, directory ../tree contains 0 files totalling: 0.00 GB "
                           "0 MB 0 bytes and is under the 1 MB threshold."
                           "\nUnable to enter directory [../tree/lo?Unable to enter directory [forged]?ck]. "
                           "Err=[measureDirectory GetLastError=[13] Permission denied\n]\n"));
}

// Real permissions: a directory that can be entered but not listed (mode
// 711) and one that cannot be entered (mode 0), holding 3 MB between them,
// against a 2 MB threshold. The verdict says what was measured; the report
// names both directories and the run ends with 1, never with the all-clear.
TEST_F(WinutilsFoldermeter, UnlistableDirectoryIsNoAllClear) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("permissions");
  makeFile("top.dat", 100);
  makeFile("enterable/big.dat", 2 * MiB);
  makeFile("locked/y.dat", MiB);
  makeFile("zzz/z.dat", 10);
  // Execute permission lets a process enter the directory, and without read permission its listing
  // is refused.
  fs::permissions(path("tree/enterable"), fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec |
                                             fs::perms::owner_write);
  fs::permissions(path("tree/locked"), fs::perms::none);
  std::error_code ec;
  // Some accounts, such as root, may read a directory whatever its mode. If this probe succeeds,
  // the refusal cannot be provoked and the test is skipped.
  fs::directory_iterator probe(path("tree/enterable"), ec);
  if (!ec) GTEST_SKIP() << "running with rights that read any directory";

  // Only top.dat and z.dat can be measured, 100 + 10 = 110 bytes, so the verdict stays "under"
  // although the tree holds 3 MB. The two failure lines and the code 1 carry the warning.
  EXPECT_EQ(run({"../tree", "2", "-r"}), 1);
  EXPECT_EQ(report(), crlf(header +
                           "\nIncluding it's sub-directories, directory ../tree contains 2 files totalling: 0.00 GB "
                           "0 MB 110 bytes and is under the 2 MB threshold."
                           "\nUnable to list directory [../tree/enterable]. Err=[measureDirectory GetLastError=[13] "
                           "Permission denied\n]"
                           "\nUnable to enter directory [../tree/locked]. Err=[measureDirectory GetLastError=[13] "
                           "Permission denied\n]\n"));
}

// A report that cannot be written in full ends with 1, whatever the verdict.
TEST_F(WinutilsFoldermeter, ReportThatCannotBeWrittenEndsWith1) {
  // Three bytes are far below 1 MB, so a code of 1 can only come from the failed report.
  makeFile("a.dat", 3);
  {
    // The inner block ends this fault before the next one is set, so the two failures are tested
    // one at a time.
    platform::ScopedFault writesFail(testsupport::failEvery(platform::SysOp::Write, platform::err::noSpace));
    EXPECT_EQ(run({"../tree", "1"}), 1);
  }
  // Here the writes succeed and the error appears only at the close, which has to count as a
  // failure too. No report may be left behind in that case.
  platform::ScopedFault closeFails(testsupport::failEvery(platform::SysOp::Close, platform::err::io));
  EXPECT_EQ(run({"../tree", "1"}), 1);
  EXPECT_FALSE(testsupport::pathExists(path("work/foldermeter.txt")));
}

// The report repeats the argument as it was given, whether relative or absolute, and not a path
// worked out by the walk.
TEST_F(WinutilsFoldermeter, AbsoluteDirectoryIsShownAsTyped) {
  makeFile("a.dat", 3);
  const std::string tree = path("tree");
  EXPECT_EQ(run({tree, "1"}), 0);
  EXPECT_EQ(report(), crlf(header + "\nExcluding any sub-directories, directory " + tree +
                           " contains 1 files totalling: 0.00 GB 0 MB 3 bytes and is under the 1 MB threshold.\n"));
}

TEST_F(WinutilsFoldermeter, LongPathsAreNotCut) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("a current directory longer than 260 characters");
  std::string relative;
  // Twelve names of 100 characters, each followed by a slash, make 1212 characters, while each
  // single name stays within the usual limit of 255.
  for (int i = 0; i < 12; ++i) relative += std::string(100, static_cast<char>('a' + i)) + "/";
  makeFile(relative + "deep.dat", 42);
  // Without its last slash and with "../tree/" in front the argument has 1219 characters; the
  // check below makes sure that it stays longer than 1023.
  const std::string argument = "../tree/" + relative.substr(0, relative.size() - 1);
  ASSERT_GT(argument.size(), 1023u);
  EXPECT_EQ(run({argument, "1"}), 0);
  EXPECT_EQ(report(), crlf(header + "\nExcluding any sub-directories, directory " + argument +
                           " contains 1 files totalling: 0.00 GB 0 MB 42 bytes and is under the 1 MB threshold.\n"));
}

// The console gets the syntax on two lines followed by an empty one, while the report has it on a
// single line after the header.
const std::string usageConsole =
    "\n foldermeter V1.4 syntax :\n"
    " foldermeter FullyQualifiedDirectoryPath ThresholdSize(MB) {-r Optional recursion}\n\n";
const std::string usageReport =
    header + "\n foldermeter V1.4 syntax : foldermeter FullyQualifiedDirectoryPath ThresholdSize(MB) "
             "{-r Optional recursion}\n";

class WinutilsFoldermeterUsage : public WinutilsFoldermeter,
                                 public ::testing::WithParamInterface<std::vector<std::string>> {};

// A usage error is told twice, on the console and in the report file, so the report has to be
// written even though nothing was measured.
TEST_P(WinutilsFoldermeterUsage, UsageOnTheConsoleAndInTheReport) {
  EXPECT_EQ(run(GetParam()), 1);
  EXPECT_EQ(console_.str(), usageConsole);
  EXPECT_EQ(report(), crlf(usageReport));
}

// Too few arguments, or a third one whose second letter is not "r": "-x" has the wrong letter,
// while "r" and the empty string have no second letter at all.
INSTANTIATE_TEST_SUITE_P(Table, WinutilsFoldermeterUsage,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"../tree"},
                                           std::vector<std::string>{"../tree", "10", "-x"},
                                           std::vector<std::string>{"../tree", "10", "r"},
                                           std::vector<std::string>{"../tree", "10", ""}));

// The context in the message is "Main" here, while a directory that fails during the walk is
// reported with "measureDirectory". The console stays empty, so the exit code and the report are
// the only signs.
TEST_F(WinutilsFoldermeter, MissingDirectoryIsReportedInTheReportOnly) {
  EXPECT_EQ(run({"../missing", "10"}), 1);
  EXPECT_EQ(console_.str(), "");
  // A missing entry has the number 2 on both systems, so only the wording has to be chosen.
  const std::string notFound = testsupport::kPosix ? "No such file or directory" : platform::systemErrorText(2);
  EXPECT_EQ(report(), crlf(header + "\nUnable to set current working directory to [../missing]. Err=[Main GetLastError=[2] " +
                           notFound + "\n]\n"));
}

TEST_F(WinutilsFoldermeter, ReportThatCannotBeCreatedEndsAtOnce) {
  // A directory that already bears the report's name makes creating the file fail on any system,
  // without the need for an injected fault.
  testsupport::makeDirectories(path("work/foldermeter.txt"));
  EXPECT_EQ(run({"../tree", "10"}), 1);
  EXPECT_EQ(console_.str(), "");
  EXPECT_TRUE(fs::is_directory(path("work/foldermeter.txt")));
}

// A report name that is a named pipe is refused like one that cannot be
// created, at once, instead of waiting for a reader of the pipe. The built
// program runs under /usr/bin/timeout as a guard against a hang (124), not
// as a measure of speed.
TEST_F(WinutilsFoldermeter, ReportThatIsAPipeIsRefusedAtOnce) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("FIFOs");
  makeFile("a.dat", 3);
  // ASSERT, because without the pipe the run would simply create an ordinary report and the test
  // would prove nothing.
  ASSERT_EQ(testsupport::runProgram("/usr/bin/mkfifo", {"foldermeter.txt"}, work()).exitCode, 0);
  // A run that hangs would be stopped after 60 seconds and end with 124 instead of the expected 1.
  const auto result = testsupport::runProgram(
      "/usr/bin/timeout", {"60", testsupport::programPath("foldermeter"), "../tree", "10"}, work());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
}

// The three sizes add up to 1572864 bytes, which is more than 1048576, so the verdict is "over"
// and the exit code is 1. The console stays empty even then.
TEST_F(WinutilsFoldermeter, BuiltProgramWritesItsReportInItsWorkingDirectory) {
  makeFile("a.dat", 1000);
  makeFile("b.dat", 2000);
  makeFile("c.dat", 1569864);
  auto result = testsupport::runProgram(testsupport::programPath("foldermeter"), {"../tree", "1"}, work());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(report(), crlf(header +
                           "\nExcluding any sub-directories, directory ../tree contains 3 files totalling: 0.00 GB "
                           "1 MB 1572864 bytes and is OVER the 1 MB threshold.\n"));

  // The second run finds the report of the first one in place. The comparison below allows the
  // usage text alone, so the file has to be replaced and not extended.
  result = testsupport::runProgram(testsupport::programPath("foldermeter"), {}, work());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, testsupport::consoleLines(usageConsole));
  EXPECT_EQ(report(), crlf(usageReport));
}

// Totals kept from the first run would show as 6000 bytes or 4 files in the second, and a report
// that was extended would hold two headers.
TEST_F(WinutilsFoldermeter, TwoRunsInOneProcessGiveTheSameReport) {
  makeFile("a.dat", 1000);
  makeFile("sub/b.dat", 2000);
  std::string first;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(run({"../tree", "1", "-r"}), 0);
    EXPECT_EQ(console_.str(), "");
    // Both runs write to the same file, so the first report is kept here before the second
    // replaces it.
    if (i == 0) first = report();
  }
  EXPECT_EQ(report(), first);
  EXPECT_EQ(report(), crlf(header + "\nIncluding it's sub-directories, directory ../tree contains 2 files totalling: "
                                    "0.00 GB 0 MB 3000 bytes and is under the 1 MB threshold.\n"));
}

// Only the usage text goes to the console; a console that cannot be written
// leaves the usage run's failure code as it is, and a measuring run, which
// writes nothing there, ends as usual.
TEST_F(WinutilsFoldermeter, BuiltProgramOnAConsoleThatCannotBeWritten) {
  // Writes to /dev/full fail as on a full disk; the device is not found on Windows.
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/dev/full");
  auto result =
      testsupport::runProgramWithConsole(testsupport::programPath("foldermeter"), {}, work(), "/dev/full");
  // The usage run ends with 1 in any case, so the failed console shows only in the message on
  // standard error. The report goes to its own file and is complete.
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "foldermeter: ERROR : the console output could not be written\n");
  EXPECT_EQ(report(), crlf(usageReport));

  makeFile("a.dat", 1000);
  result = testsupport::runProgramWithConsole(testsupport::programPath("foldermeter"), {"../tree", "1"}, work(),
                                              "/dev/full");
  // Nothing is written to the console in this run, so the broken console goes unnoticed and the
  // verdict alone, 1000 bytes against 1 MB, sets the code.
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
}

}  // namespace

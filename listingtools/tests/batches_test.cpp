// wipebatch and dropbatch: the batches for the administrator, byte for byte,
// with paths that the Windows command interpreter would otherwise read as
// its own (a table shared by both programs), the wait for dropbatch's list
// on the clock seam, and the failures that must leave no batch behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>

#include "listingtools/dropbatch.h"
#include "listingtools/tests/listingtools_testing.h"
#include "listingtools/wipebatch.h"
#include "platform/batch.h"
#include "platform/error.h"
#include "platform/faults.h"
#include "platform/clock.h"

namespace {

using listingtesting::crlf;
using listingtesting::expectedFile;

// Replaces the sleep for the length of a test: each sleep is recorded and
// may run an action (making the list appear, looking at the directory).
class ScopedSleep {
 public:
  explicit ScopedSleep(std::function<void(int attempt)> action = {}) : action_(std::move(action)) {
    platform::setSleepForTesting([this](std::uint32_t ms) {
      sleeps_.push_back(ms);
      if (action_) action_(static_cast<int>(sleeps_.size()));
    });
  }
  ~ScopedSleep() { platform::setSleepForTesting({}); }
  const std::vector<std::uint32_t>& sleeps() const { return sleeps_; }

 private:
  std::function<void(int)> action_;
  std::vector<std::uint32_t> sleeps_;
};

class Batches : public listingtesting::ListingToolsTest {
 protected:
  testsupport::RunResult wipebatch(const std::vector<std::string>& args = {"trashlist.txt"}) {
    return run(listingtools::kWipebatchProgram, args);
  }
  testsupport::RunResult dropbatch(const std::vector<std::string>& args = {"delete.lst"}) {
    ScopedSleep sleep;
    return run(listingtools::kDropbatchProgram, args);
  }
};

// ---------------------------------------------------------------------------
// wipebatch

// Entry lines are "P" or "F" and two blanks; an entry with an empty path
// gives an empty quoted path; blanks at the end of a path stay.
TEST_F(Batches, WipebatchWritesOnePurgeCommandPerEntry) {
  write("trashlist.txt", crlf(expectedFile("trashlist.txt")));
  write("purge.bar", "an earlier batch");
  const auto console = wipebatch();
  EXPECT_EQ(console.exitCode, listingtools::kWipebatchWritten);
  EXPECT_EQ(read("purge.bar"), crlf(expectedFile("purge.bar")));
  EXPECT_EQ(console.out, "Number of files to be purged =[6]\n");
}

TEST_F(Batches, WipebatchKeepsTheWholePathOfAnUnendedLastLine) {
  write("trashlist.txt", "F  $/a\r\nF  $/" + std::string(2000, 'b'));
  ASSERT_EQ(wipebatch().exitCode, 0);
  EXPECT_EQ(read("purge.bar"),
            "ss purge \"$/a\" -I- -opurge.log\r\nss purge \"$/" + std::string(2000, 'b') + "\" -I- -opurge.log\r\n");
}

TEST_F(Batches, WipebatchOfAListWithoutEntriesIsEmpty) {
  write("trashlist.txt", "Vault projects and files deleted but not purged\r\n\r\n Total Files 0    Total Projects 0");
  const auto console = wipebatch();
  EXPECT_EQ(console.exitCode, 0);
  EXPECT_EQ(read("purge.bar"), "");
  EXPECT_EQ(console.out, "Number of files to be purged =[0]\n");
}

const char kWipebatchUsage[] =
    "\n wipebatch V1.4 syntax\n wipebatch trashlist.txt\n To generate trashlist.txt first run trashlist.\n"
    "\n Output file is purge.bar\n";

struct ArgumentCase {
  const char* name;
  std::vector<std::string> args;
  bool usage;
};

class WipebatchArguments : public Batches, public ::testing::WithParamInterface<ArgumentCase> {};

// Only "-" or "/" before h, H or ? asks for help (a "/" word only as the
// option itself: a longer one is a path); any other single argument names
// the list. A usage text leaves an earlier purge.bar alone.
TEST_P(WipebatchArguments, HelpOrAList) {
  const ArgumentCase& c = GetParam();
  for (const std::string& name : c.args)
    if (name.find('?') != std::string::npos && !testsupport::kPosix)
      GTEST_SKIP() << testsupport::posixOnly("a '?' in a file name");
  write("purge.bar", "an earlier batch");
  for (const std::string& name : c.args)
    if (name.find('/') == std::string::npos && name != "HOME") write(name, "F  $/x\r\n");
  testsupport::makeDirectories(path("home"));
  write("home/list.txt", "F  $/x\r\n");
  std::vector<std::string> args = c.args;
  for (std::string& arg : args)
    if (arg == "HOME") arg = path("home/list.txt");
  const auto console = wipebatch(args);
  EXPECT_EQ(console.exitCode, 0);
  if (c.usage) {
    EXPECT_EQ(console.out, kWipebatchUsage);
    EXPECT_EQ(read("purge.bar"), "an earlier batch");
  } else {
    EXPECT_EQ(console.out, "Number of files to be purged =[1]\n");
    EXPECT_EQ(read("purge.bar"), "ss purge \"$/x\" -I- -opurge.log\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WipebatchArguments,
    ::testing::Values(ArgumentCase{"None", {}, true}, ArgumentCase{"Two", {"a.txt", "b.txt"}, true},
                      ArgumentCase{"DashH", {"-h"}, true}, ArgumentCase{"DashUpperH", {"-H"}, true},
                      ArgumentCase{"DashQuestion", {"-?"}, true}, ArgumentCase{"DashHelp", {"-help"}, true},
                      ArgumentCase{"SlashQuestion", {"/?"}, true}, ArgumentCase{"SlashH", {"/h"}, true},
                      ArgumentCase{"NameWithHSecond", {"shop.txt"}, false},
                      ArgumentCase{"NameWithQuestionSecond", {"a?.txt"}, false},
                      ArgumentCase{"OneCharacter", {"h"}, false},
                      ArgumentCase{"PathBeginningWithSlashH", {"HOME"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A calling batch must not take a missing list for success, and the batch
// of an earlier list must not remain to be run.
TEST_F(Batches, WipebatchWithoutItsListFailsAndLeavesNoBatch) {
  write("purge.bar", "an earlier batch");
  const auto console = wipebatch({"missing.txt"});
  EXPECT_EQ(console.exitCode, listingtools::kWipebatchListFailed);
  EXPECT_EQ(console.out, std::string("\n Unable to open missing.txt list of deleted files") + kWipebatchUsage);
  EXPECT_FALSE(exists("purge.bar"));
}

TEST_F(Batches, WipebatchThatCannotWriteItsBatchFailsAndLeavesNone) {
  write("trashlist.txt", crlf(expectedFile("trashlist.txt")));
  write("purge.bar", "an earlier batch");
  platform::ScopedFault fault(listingtesting::failWritesTo("purge.bar"));
  const auto console = wipebatch();
  EXPECT_EQ(console.exitCode, listingtools::kWipebatchBatchFailed);
  EXPECT_EQ(console.out, "\n ERROR Unable to write purge.bar\n");
  EXPECT_FALSE(exists("purge.bar"));
  EXPECT_FALSE(exists("purge.bar.tmp"));
}

TEST_F(Batches, WipebatchThatCannotCreateItsBatchFailsAndLeavesNone) {
  write("trashlist.txt", crlf(expectedFile("trashlist.txt")));
  write("purge.bar", "an earlier batch");
  platform::ScopedFault refused(testsupport::failOpensOf("purge.bar", platform::err::accessDenied));
  const auto console = wipebatch();
  EXPECT_EQ(console.exitCode, listingtools::kWipebatchBatchFailed);
  EXPECT_EQ(console.out, "\n ERROR Unable to create purge.bar");
  EXPECT_FALSE(exists("purge.bar"));
}

// ---------------------------------------------------------------------------
// dropbatch

TEST_F(Batches, DropbatchThatCannotCreateItsBatchFails) {
  write("delete.lst", "$/Web\n");
  testsupport::makeDirectories(path("ssdel.bar"));
  const auto console = dropbatch();
  EXPECT_EQ(console.exitCode, listingtools::kDropbatchFailed);
  EXPECT_EQ(console.out, "\nGenerating ssdel.bar\nERROR Unable to generate command file ssdel.bar");
}

const char kDropbatchConsole[] =
    "\nGenerating ssdel.bar\nWaiting for Vault.\nWriting batch file ssdel.bar\n\n\n\n Total Projects 2";

// Empty lines give no block, and the blocks around them keep their labels;
// a last line without a line end is a path like any other.
TEST_F(Batches, DropbatchWritesOneDeleteBlockPerProject) {
  for (const char* list : {"$/Src/Old\r\n$/Web\r\n", "\n$/Src/Old\n\n\n$/Web"}) {
    write("delete.lst", list);
    const auto console = dropbatch();
    EXPECT_EQ(console.exitCode, listingtools::kDropbatchWritten);
    EXPECT_EQ(read("ssdel.bar"), crlf(expectedFile("ssdel.bar")));
    EXPECT_EQ(console.out, kDropbatchConsole);
  }
}

// Temporaries that runs which were killed outright left under every name a
// run might take first never stop a later run, and stay as they are.
TEST_F(Batches, DropbatchWritesItsBatchPastTemporariesOfKilledRuns) {
  std::vector<std::string> leftovers = {"ssdel.bar.tmp"};
  for (int i = 1; i <= 150; ++i) leftovers.push_back("ssdel.bar." + std::to_string(i) + ".tmp");
  for (const std::string& name : leftovers) write(name, "killed run");
  write("delete.lst", "$/Src/Old\n$/Web\n");
  const auto console = dropbatch();
  EXPECT_EQ(console.exitCode, listingtools::kDropbatchWritten);
  EXPECT_EQ(console.out, kDropbatchConsole);
  EXPECT_EQ(read("ssdel.bar"), crlf(expectedFile("ssdel.bar")));
  for (const std::string& name : leftovers) EXPECT_EQ(read(name), "killed run") << name;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), std::filesystem::directory_iterator{}),
            static_cast<std::ptrdiff_t>(leftovers.size() + 2));
}

TEST_F(Batches, DropbatchOfAnEmptyListIsEmpty) {
  write("delete.lst", "");
  const auto console = dropbatch();
  EXPECT_EQ(console.exitCode, 0);
  EXPECT_EQ(read("ssdel.bar"), "");
  EXPECT_EQ(console.out, "\nGenerating ssdel.bar\nWaiting for Vault.\nWriting batch file ssdel.bar\n\n\n\n Total Projects 0");
}

TEST_F(Batches, DropbatchWithoutArgumentShowsTheUsage) {
  const auto console = dropbatch({});
  EXPECT_EQ(console.exitCode, listingtools::kDropbatchFailed);
  EXPECT_EQ(console.out,
            "\n dropbatch V1.4 syntax:\n dropbatch InputFileName\n\n The input file is a list of of fully qualified"
            "\n Vault tree project file names, one per line.\n\n The input file MUST be reverse sorted to ensure"
            "\n that child directories list before their parents\n in order to avoid unexpected results!"
            "\n\n The output file is : ssdel.bar\n");
  EXPECT_FALSE(exists("ssdel.bar"));
}

// The wait sleeps 5 seconds before every attempt to open the list and marks
// each attempt with a "."; while it waits no ssdel.bar is there, not even
// one of an earlier run.
TEST_F(Batches, DropbatchWaitsForItsList) {
  write("ssdel.bar", "an earlier batch");
  std::vector<bool> batchSeen;
  ScopedSleep sleep([&](int attempt) {
    batchSeen.push_back(exists("ssdel.bar"));
    if (attempt == 3) write("delete.lst", "$/Src/Old\n$/Web\n");
  });
  const auto console = run(listingtools::kDropbatchProgram, {"delete.lst"});
  EXPECT_EQ(console.exitCode, 0);
  EXPECT_EQ(sleep.sleeps(), (std::vector<std::uint32_t>{5000, 5000, 5000}));
  EXPECT_EQ(batchSeen, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(console.out,
            "\nGenerating ssdel.bar\nWaiting for Vault...\nWriting batch file ssdel.bar\n\n\n\n Total Projects 2");
  EXPECT_EQ(read("ssdel.bar"), crlf(expectedFile("ssdel.bar")));
}

// A list that is not a regular file is refused at its first open, as every
// other input is: a pipe is never waited on for a writer, a device never
// read without end. The run ends with its message and no batch.
struct OddListCase {
  const char* name;
  bool fifo;          // a FIFO made as delete.lst, else the device given
  const char* device;
};

void PrintTo(const OddListCase& c, std::ostream* os) { *os << c.name; }

class DropbatchOddList : public Batches, public ::testing::WithParamInterface<OddListCase> {};

TEST_P(DropbatchOddList, IsRefusedAtItsOpen) {
  const OddListCase& c = GetParam();
  if (!testsupport::kPosix && c.fifo) GTEST_SKIP() << testsupport::posixOnly("FIFOs");
  std::string list = c.device;
  if (c.fifo) {
    list = "delete.lst";
    ASSERT_EQ(testsupport::runProgram("/usr/bin/mkfifo", {path(list)}, dir_.path()).exitCode, 0);
  }
  write("ssdel.bar", "an earlier batch");
  const auto console = dropbatch({list});
  EXPECT_EQ(console.exitCode, listingtools::kDropbatchFailed);
  EXPECT_EQ(console.out, "\nGenerating ssdel.bar\nWaiting for Vault.\nERROR Unable to read input file " + list + "\n");
  EXPECT_FALSE(exists("ssdel.bar"));
  EXPECT_FALSE(exists("ssdel.bar.tmp"));
}

INSTANTIATE_TEST_SUITE_P(Cases, DropbatchOddList,
                         ::testing::Values(OddListCase{"Fifo", true, ""},
                                           OddListCase{"Device", false, testsupport::kPosix ? "/dev/zero" : "NUL"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Batches, DropbatchThatCannotWriteItsBatchFailsAndLeavesNone) {
  write("delete.lst", "$/Src/Old\n$/Web\n");
  platform::ScopedFault fault(listingtesting::failWritesTo("ssdel.bar"));
  const auto console = dropbatch();
  EXPECT_EQ(console.exitCode, listingtools::kDropbatchFailed);
  EXPECT_NE(console.out.find("\nERROR Unable to write command file ssdel.bar\n"), std::string::npos);
  EXPECT_FALSE(exists("ssdel.bar"));
  EXPECT_FALSE(exists("ssdel.bar.tmp"));
}

// ---------------------------------------------------------------------------
// A list given under the name of the batch made from it is refused and kept:
// the batch of an earlier run is removed, and a new one replaces it.

TEST_F(Batches, AListThatIsTheBatchItselfIsRefusedAndKept) {
  const std::string trash = "P  $/Old\r\nF  $/say \"hi\"\r\n";
  for (const char* name : {"purge.bar", "./purge.bar"}) {
    write("purge.bar", trash);
    const auto console = wipebatch({name});
    EXPECT_EQ(console.exitCode, listingtools::kWipebatchBatchFailed) << name;
    EXPECT_EQ(console.out,
              "\n ERROR The list " + std::string(name) + " is the batch purge.bar; it is left as it is\n");
    EXPECT_EQ(read("purge.bar"), trash);
  }
  write("ssdel.bar", "$/Src/Old\n");
  const auto console = dropbatch({"ssdel.bar"});
  EXPECT_EQ(console.exitCode, listingtools::kDropbatchFailed);
  EXPECT_EQ(console.out, "\nERROR The input file ssdel.bar is the command file ssdel.bar; it is left as it is\n");
  EXPECT_EQ(read("ssdel.bar"), "$/Src/Old\n");
  EXPECT_FALSE(exists("ssdel.bar.tmp"));
}

TEST_F(Batches, AListThatLinksToTheBatchIsRefusedAndKept) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("symbolic links");
  write("purge.bar", "P  $/Old\r\n");
  std::filesystem::create_symlink("purge.bar", path("trash.lnk"));
  auto console = wipebatch({"trash.lnk"});
  EXPECT_EQ(console.exitCode, listingtools::kWipebatchBatchFailed);
  EXPECT_EQ(console.out, "\n ERROR The list trash.lnk is the batch purge.bar; it is left as it is\n");
  EXPECT_EQ(read("purge.bar"), "P  $/Old\r\n");

  write("ssdel.bar", "$/Src/Old\n");
  std::filesystem::create_symlink(path("ssdel.bar"), path("delete.lnk"));
  console = dropbatch({"delete.lnk"});
  EXPECT_EQ(console.exitCode, listingtools::kDropbatchFailed);
  EXPECT_EQ(console.out, "\nERROR The input file delete.lnk is the command file ssdel.bar; it is left as it is\n");
  EXPECT_EQ(read("ssdel.bar"), "$/Src/Old\n");
  EXPECT_FALSE(exists("ssdel.bar.tmp"));
}

// ---------------------------------------------------------------------------
// Hostile paths, in both batches.

struct PathCase {
  const char* name;
  std::string path;
  std::string quoted;   // inside the double quotes of a command
  std::string echoed;   // as the text of an echo command
};

// The delete block of one path, from the batch's layout.
std::string deleteBlock(const PathCase& c) {
  return "\necho . >> results.txt\nss delete \"" + c.quoted + "\" -I- \"-O&results.txt\"" +
         "\nif errorlevel 100 goto 1100\nif errorlevel 1 goto 11\necho - deleted " + c.echoed +
         "\ngoto 2\n:1100\necho - Err 100 " + c.echoed + " >> results.txt\ngoto 2\n:11\necho - Err 1   " + c.echoed +
         " >> results.txt\n\n:2";
}

class BatchPaths : public Batches, public ::testing::WithParamInterface<PathCase> {};

TEST_P(BatchPaths, NameExactlyTheListedItem) {
  const PathCase& c = GetParam();
  write("trashlist.txt", "P  " + c.path + "\r\n");
  ASSERT_EQ(wipebatch().exitCode, 0);
  EXPECT_EQ(read("purge.bar"), "ss purge \"" + c.quoted + "\" -I- -opurge.log\r\n");
  write("delete.lst", c.path + "\r\n");
  ASSERT_EQ(dropbatch().exitCode, 0);
  EXPECT_EQ(read("ssdel.bar"), crlf(deleteBlock(c)));
}

// The line read as the interpreter reads it ("%%" back into "%") and split
// as the Windows C runtime splits the client's command line: every command
// names exactly the listed path, followed by its own options.
std::vector<std::string> clientWords(std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return platform::splitBatchLine(line).command.words;
}

TEST_P(BatchPaths, SplitBackIntoTheIntendedWords) {
  const PathCase& c = GetParam();
  write("trashlist.txt", "P  " + c.path + "\r\n");
  ASSERT_EQ(wipebatch().exitCode, 0);
  EXPECT_EQ(clientWords(read("purge.bar")), (std::vector<std::string>{"ss", "purge", c.path, "-I-", "-opurge.log"}));
  write("delete.lst", c.path + "\r\n");
  ASSERT_EQ(dropbatch().exitCode, 0);
  const std::string batch = read("ssdel.bar");
  const std::size_t at = batch.find("\nss delete ");
  ASSERT_NE(at, std::string::npos) << batch;
  EXPECT_EQ(clientWords(batch.substr(at + 1, batch.find('\n', at + 1) - at - 1)),
            (std::vector<std::string>{"ss", "delete", c.path, "-I-", "-O&results.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchPaths,
    ::testing::Values(PathCase{"Plain", "$/My Project/$sub", "$/My Project/$sub", "$/My Project/$sub"},
                      PathCase{"Percent", "$/100% done", "$/100%% done", "$/100%% done"},
                      PathCase{"Variable", "$/%PATH%", "$/%%PATH%%", "$/%%PATH%%"},
                      PathCase{"Ampersand", "$/R&D", "$/R&D", "$/R^&D"},
                      PathCase{"Caret", "$/a^b", "$/a^b", "$/a^^b"},
                      PathCase{"Parentheses", "$/Tools (old)", "$/Tools (old)", "$/Tools ^(old^)"},
                      PathCase{"PipeAndRedirections", "$/a|b<c>d", "$/a|b<c>d", "$/a^|b^<c^>d"},
                      PathCase{"Mixed", "$/50%&(x)^", "$/50%%&(x)^", "$/50%%^&^(x^)^^"},
                      PathCase{"EndsInDigit", "$/Release 2", "$/Release 2", "$/Release 2"},
                      PathCase{"EndsInBackslash", "$/x\\", "$/x\\\\", "$/x\\"},
                      PathCase{"EndsInTwoBackslashes", "$/x\\\\", "$/x\\\\\\\\", "$/x\\\\"},
                      PathCase{"BackslashesInside", "$/a\\b\\c", "$/a\\b\\c", "$/a\\b\\c"},
                      PathCase{"PercentThenBackslash", "$/50%\\", "$/50%%\\\\", "$/50%%\\"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  std::string path;
  const char* shown;   // the path as the error line shows it
};

class BatchRefusals : public Batches, public ::testing::WithParamInterface<RefusedCase> {};

// A path that no batch line can carry is refused with its line number, and
// no batch is left: neither a partial one nor one of an earlier run.
TEST_P(BatchRefusals, LeaveNoBatch) {
  const RefusedCase& c = GetParam();
  write("trashlist.txt", "header\r\nP  $/fine\r\nF  " + c.path + "\r\nF  $/after\r\n");
  write("purge.bar", "an earlier batch");
  auto console = wipebatch();
  EXPECT_EQ(console.exitCode, listingtools::kWipebatchUnsafePath);
  EXPECT_EQ(console.out, "\nERROR Line 3 of trashlist.txt: the path [" + std::string(c.shown) +
                             "] holds a double quote or a control character; purge.bar not written\n");
  EXPECT_FALSE(exists("purge.bar"));
  EXPECT_FALSE(exists("purge.bar.tmp"));

  write("delete.lst", "$/fine\r\n\r\n" + c.path + "\r\n$/after\r\n");
  write("ssdel.bar", "an earlier batch");
  console = dropbatch();
  EXPECT_EQ(console.exitCode, listingtools::kDropbatchFailed);
  EXPECT_EQ(console.out, "\nGenerating ssdel.bar\nWaiting for Vault.\nWriting batch file ssdel.bar\n\n"
                         "\nERROR Line 3 of delete.lst: the path [" + std::string(c.shown) +
                             "] holds a double quote or a control character; ssdel.bar not written\n");
  EXPECT_FALSE(exists("ssdel.bar"));
  EXPECT_FALSE(exists("ssdel.bar.tmp"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchRefusals,
    ::testing::Values(RefusedCase{"Quote", "$/say \"hi\"", "$/say \"hi\""},
                      RefusedCase{"CarriageReturn", "$/a\rb", "$/a?b"},
                      RefusedCase{"Tab", "$/a\tb", "$/a?b"},
                      RefusedCase{"Nul", std::string("$/a\0b", 5), "$/a?b"},
                      RefusedCase{"Escape", "$/a\x1b[2J", "$/a?[2J"},
                      RefusedCase{"Delete", "$/a\x7f", "$/a?"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

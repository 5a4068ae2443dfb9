#include "runsupport/program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <exception>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/filelock.h"
#include "platform/path.h"
#include "platform/runstate.h"
#include "tools/testsupport/testsupport.h"

namespace {

class RunnerTest : public testsupport::TempDirTest {};

int writesAFileAndGreets(const std::vector<std::string>& args, std::ostream& out, std::ostream&,
                         const std::string& workingDirectory) {
  testsupport::writeFile("made-here", workingDirectory);
  out << "hello " << args.size() << "\n";
  return args.empty() ? 0 : 2;
}

TEST_F(RunnerTest, RunsInItsWorkingDirectoryAndGivesTheCallersBack) {
  const auto before = platform::currentDirectory();
  std::ostringstream out, err;
  int code = runner::runProgram({"probe", writesAFileAndGreets}, {}, out, err, dir_.path());
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out.str(), "hello 0\n");
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(testsupport::readFile(path("made-here")), dir_.path());
  EXPECT_EQ(platform::currentDirectory(), before);
}

TEST_F(RunnerTest, AConsoleThatCannotBeWrittenFailsASuccessfulRun) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/dev/full");
  std::ofstream full("/dev/full");
  full.rdbuf()->pubsetbuf(nullptr, 0);
  std::ostringstream err;
  EXPECT_EQ(runner::runProgram({"probe", writesAFileAndGreets}, {}, full, err, dir_.path()),
            runner::kConsoleWriteFailed);
  EXPECT_EQ(err.str(), "probe: ERROR : the console output could not be written\n");
  // The program's own code for a file it cannot write wins over the runner's.
  std::ofstream full2("/dev/full");
  EXPECT_EQ(runner::runProgram({"probe", writesAFileAndGreets, 43}, {}, full2, err, dir_.path()), 43);
  // A run that failed already keeps its code.
  std::ofstream full3("/dev/full");
  EXPECT_EQ(runner::runProgram({"probe", writesAFileAndGreets}, {"x"}, full3, err, dir_.path()), 2);
}

// A console that records what reaches it: the text handed on at each flush.
class RecordingConsole : public std::stringbuf {
 public:
  std::vector<std::string> delivered;

 protected:
  int sync() override {
    if (str().size() > handedOn_) delivered.push_back(str().substr(handedOn_));
    handedOn_ = str().size();
    return 0;
  }

 private:
  std::size_t handedOn_ = 0;
};

// What one step of a run writes to its console and what has reached the
// console in all after it.
struct ConsoleStep {
  const char* text;
  bool flushed;                         // written with std::flush
  bool gathered;                        // written inside a GatheredConsole scope
  std::vector<std::string> delivered;   // every piece handed on so far
};

TEST(GatheredConsole, ListingLinesGoOutInOnePieceAndMessagesStillAtOnce) {
  const std::vector<ConsoleStep> steps = {
      {"\n Pass 1 : Waiting", false, false, {"\n Pass 1 : Waiting"}},
      {"line 1\n", false, true, {"\n Pass 1 : Waiting"}},
      {"line 2\n", false, true, {"\n Pass 1 : Waiting"}},
      {"\n WARNING : left out\n", true, true, {"\n Pass 1 : Waiting", "line 1\nline 2\n\n WARNING : left out\n"}},
      {"line 3\n", false, true, {"\n Pass 1 : Waiting", "line 1\nline 2\n\n WARNING : left out\n"}},
      // The scope's end hands on what it gathered; the console then flushes
      // at every write again.
      {"\n Total 3", false, false,
       {"\n Pass 1 : Waiting", "line 1\nline 2\n\n WARNING : left out\n", "line 3\n", "\n Total 3"}},
  };
  RecordingConsole console;
  std::ostream out(&console);
  out << std::unitbuf;
  std::optional<runner::GatheredConsole> scope;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].gathered && !scope) scope.emplace(out);
    if (!steps[i].gathered && scope) scope.reset();
    out << steps[i].text;
    if (steps[i].flushed) out << std::flush;
    EXPECT_EQ(console.delivered, steps[i].delivered) << "after step " << i;
  }
  EXPECT_TRUE(out.flags() & std::ios::unitbuf);
}

TEST(GatheredConsole, LeavesAConsoleThatDoesNotFlushAtEveryWriteAsItIs) {
  RecordingConsole console;
  std::ostream out(&console);
  {
    runner::GatheredConsole gathered(out);
    out << "line 1\n";
  }
  EXPECT_EQ(console.delivered, std::vector<std::string>{});
  EXPECT_FALSE(out.flags() & std::ios::unitbuf);
  EXPECT_EQ(console.str(), "line 1\n");
}

TEST_F(RunnerTest, AWorkingDirectoryThatCannotBeEnteredRunsNothing) {
  std::ostringstream out, err;
  EXPECT_EQ(runner::runProgram({"probe", writesAFileAndGreets}, {}, out, err, path("missing")),
            runner::kConsoleWriteFailed);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "probe: ERROR : the working directory [" + path("missing") + "] cannot be made current\n");
}

// --- the working directory's lock against every user -------------------------

// A program that writes in its working directory, and so holds its lock.
constexpr runner::Program kLockingProbe{.word = "probe", .run = writesAFileAndGreets,
                                        .secondRun = runner::SecondRun::Refused, .secondRunCode = 9};

namespace fs = std::filesystem;
constexpr fs::perms kReadableByAll = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

// Whether this user may open the file for reading, whatever its mode says
// (the superuser may).
bool readableDespiteItsMode(const std::string& file) { return std::ifstream(file).is_open(); }
bool writableDespiteItsMode(const std::string& file) { return std::ofstream(file, std::ios::app).is_open(); }

// A krt.dat the user may neither write nor read: the lock can be neither
// taken nor tested, which never counts as free.
TEST_F(RunnerTest, ALockThatCannotBeTestedRefusesTheRunWithTheReason) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("permissions");
  const std::string krt = path("krt.dat");
  testsupport::writeFile(krt, "another user's");
  fs::permissions(krt, fs::perms::none);
  if (readableDespiteItsMode(krt)) GTEST_SKIP() << "running with rights that read any file";
  std::ostringstream out, err;
  EXPECT_EQ(runner::runProgram(kLockingProbe, {}, out, err, dir_.path()), 9);
  EXPECT_EQ(err.str(), "probe: ERROR : Unable to open [" + platform::joinPath(dir_.path(), "krt.dat") +
                           "] Permission denied: this directory cannot be held for the run; nothing was done.\n");
  EXPECT_EQ(out.str(), "");
  EXPECT_FALSE(testsupport::pathExists(path("made-here")));
  fs::permissions(krt, fs::perms::owner_read);
  EXPECT_EQ(testsupport::readFile(krt), "another user's");
}

// A krt.dat the user may read but not write, as another user's finished
// run leaves it: no run holds it, so it is replaced by the run's own lock
// file (removed at the run's end); while a run holds it, it is held.
TEST_F(RunnerTest, AFinishedRunsLockFileThatCannotBeWrittenIsReplacedAndAHeldOneRefuses) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("permissions");
  const std::string krt = path("krt.dat");
  testsupport::writeFile(krt, "");
  fs::permissions(krt, kReadableByAll);
  if (writableDespiteItsMode(krt)) GTEST_SKIP() << "running with rights that write any file";
  {
    std::ostringstream out, err;
    EXPECT_EQ(runner::runProgram(kLockingProbe, {}, out, err, dir_.path()), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    EXPECT_TRUE(testsupport::pathExists(path("made-here")));
    EXPECT_FALSE(testsupport::pathExists(krt));
  }
  fs::remove(path("made-here"));
  testsupport::writeFile(krt, "");
  platform::FileLock::Result result;
  const platform::FileLock otherRun = platform::FileLock::tryAcquire(krt, result);
  ASSERT_EQ(result, platform::FileLock::Result::Acquired);
  fs::permissions(krt, kReadableByAll);
  std::ostringstream out, err;
  EXPECT_EQ(runner::runProgram(kLockingProbe, {}, out, err, dir_.path()), 9);
  EXPECT_EQ(err.str(), "probe: ERROR : Unable to open [" + platform::joinPath(dir_.path(), "krt.dat") +
                           "] another run is using this directory; nothing was done.\n");
  EXPECT_FALSE(testsupport::pathExists(path("made-here")));
  EXPECT_TRUE(testsupport::pathExists(krt));
}

// A run stopped after the name krt.dat has come to name another file (its
// own renamed away, a next run's made under the name) removes nothing that
// is not its own: the guard of its lock file checks what the name names.
int swapsItsLockFileAndIsStopped(const std::vector<std::string>&, std::ostream&, std::ostream&,
                                 const std::string& workingDirectory) {
  const std::string krt = platform::joinPath(workingDirectory, "krt.dat");
  fs::rename(krt, platform::joinPath(workingDirectory, "moved.dat"));
  testsupport::writeFile(krt, "");
  std::terminate();
}

TEST_F(RunnerTest, AStoppedRunRemovesOnlyTheLockFileItHolds) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("a death test that keeps its parent's directory");
  const runner::Program swapping{.word = "probe", .run = swapsItsLockFileAndIsStopped,
                                 .secondRun = runner::SecondRun::Refused, .secondRunCode = 9};
  const auto stoppedRun = [&] {
    std::ostringstream out, err;
    runner::runProgram(swapping, std::vector<std::string>(), out, err, dir_.path());
  };
  EXPECT_DEATH(stoppedRun(), "");
  EXPECT_TRUE(testsupport::pathExists(path("krt.dat")));
  EXPECT_TRUE(testsupport::pathExists(path("moved.dat")));
}

// A process-wide value of the kind names.dat and the info-code statuses are.
std::string& sharedText() {
  static std::string text;
  return text;
}

int readsAndChangesTheSharedText(const std::vector<std::string>& args, std::ostream& out, std::ostream&,
                                 const std::string&) {
  out << "[" << sharedText() << "]";
  sharedText() = args.empty() ? "changed" : args[0];
  if (!args.empty() && args[0] == "throw") throw std::runtime_error("ended by an exception");
  return 0;
}

TEST_F(RunnerTest, EveryRunStartsWithFreshPerRunStateAndGivesTheCallersBack) {
  const platform::PerRunState entry{platform::freshValueFor(&sharedText)};
  sharedText() = "the caller's";
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"other"}}) {
    std::ostringstream out, err;
    EXPECT_EQ(runner::runProgram({"probe", readsAndChangesTheSharedText}, args, out, err, dir_.path()), 0);
    EXPECT_EQ(out.str(), "[]");
    EXPECT_EQ(sharedText(), "the caller's");
  }
  // However the run ends.
  std::ostringstream out, err;
  EXPECT_THROW(runner::runProgram({"probe", readsAndChangesTheSharedText}, {"throw"}, out, err, dir_.path()),
               std::runtime_error);
  EXPECT_EQ(sharedText(), "the caller's");
}

TEST_F(RunnerTest, AStateWhoseEntryHasGoneIsLeftAlone) {
  { const platform::PerRunState entry{platform::freshValueFor(&sharedText)}; }
  sharedText() = "kept";
  std::ostringstream out, err;
  EXPECT_EQ(runner::runProgram({"probe", readsAndChangesTheSharedText}, {}, out, err, dir_.path()), 0);
  EXPECT_EQ(out.str(), "[kept]");
  EXPECT_EQ(sharedText(), "changed");
}

struct HeaderCase {
  const char* name;
  const char* tail;
  const char* versionMark;
  const char* expected;
};

class UsageHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(UsageHeader, NamesTheProgramAndItsVersion) {
  const HeaderCase& c = GetParam();
  const runner::Program program{.word = "probe", .run = writesAFileAndGreets, .version = "1.4"};
  EXPECT_EQ(runner::usageHeader(program, c.tail, c.versionMark), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, UsageHeader,
                         ::testing::Values(HeaderCase{"ColonAndLineEnd", ":\n", "V", "\n probe V1.4 syntax:\n"},
                                           HeaderCase{"Colon", ":", "V", "\n probe V1.4 syntax:"},
                                           HeaderCase{"Bare", "", "V", "\n probe V1.4 syntax"},
                                           HeaderCase{"SpacedColon", " :", "V", "\n probe V1.4 syntax :"},
                                           HeaderCase{"SmallMark", "\n", "v", "\n probe v1.4 syntax\n"},
                                           HeaderCase{"NoMark", ":", "", "\n probe 1.4 syntax:"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct HelpCase {
  const char* name;
  const char* word;
  bool asOption;        // with an option mark before the letter
  bool withAnyLead;     // with any character before it
};

class HelpWord : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpWord, IsTheUsageRequestOnlyWithTheLeadTheProgramAccepts) {
  const HelpCase& c = GetParam();
  EXPECT_EQ(runner::isHelpWord(c.word), c.asOption);
  EXPECT_EQ(runner::isHelpWord(c.word, runner::HelpWordLead::OptionMark), c.asOption);
  EXPECT_EQ(runner::isHelpWord(c.word, runner::HelpWordLead::AnyCharacter), c.withAnyLead);
}

INSTANTIATE_TEST_SUITE_P(Table, HelpWord,
                         ::testing::Values(HelpCase{"DashH", "-h", true, true},
                                           HelpCase{"DashCapitalH", "-H", true, true},
                                           HelpCase{"DashQuestion", "-?", true, true},
                                           HelpCase{"DashHelp", "-help", true, true},
                                           HelpCase{"SlashH", "/h", true, true},
                                           HelpCase{"SlashQuestion", "/?", true, true},
                                           HelpCase{"PathBeginningSlashH", "/home", false, true},
                                           HelpCase{"OtherLead", "xh", false, true},
                                           HelpCase{"OtherLetter", "-x", false, false},
                                           HelpCase{"OneCharacter", "h", false, false},
                                           HelpCase{"Empty", "", false, false},
                                           HelpCase{"DataDirectory", "data", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

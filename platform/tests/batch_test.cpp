#include "platform/batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/socket.h"
#include "platform/system.h"
#include "tools/testsupport/testsupport.h"

namespace {

// ---------------------------------------------------------------------------
// Splitting a batch line.

struct SplitCase {
  const char* name;
  const char* line;
  std::vector<std::string> words;   // empty with refused or empty lines
  const char* outputFile = "";
  const char* refusal = nullptr;    // part of the reason, when the line is refused
  bool empty = false;
};

class BatchLineSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(BatchLineSplit, WordsRedirectionAndRefusals) {
  const SplitCase& c = GetParam();
  platform::BatchLine line = platform::splitBatchLine(c.line);
  if (c.refusal != nullptr) {
    EXPECT_TRUE(line.refused);
    EXPECT_NE(line.reason.find(c.refusal), std::string::npos) << line.reason;
    EXPECT_TRUE(line.command.words.empty());
    return;
  }
  EXPECT_FALSE(line.refused) << line.reason;
  EXPECT_EQ(line.empty, c.empty);
  EXPECT_EQ(line.command.words, c.words);
  EXPECT_EQ(line.command.outputFile, c.outputFile);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BatchLineSplit,
    ::testing::Values(
        SplitCase{"TreeListing", "ss dir \"$/Test Project\" -r -otreecount.$$$",
                  {"ss", "dir", "$/Test Project", "-r", "-otreecount.$$$"}},
        SplitCase{"CommandSubstitutionIsText", "ss dir \"$/A$(touch x)\" -r",
                  {"ss", "dir", "$/A$(touch x)", "-r"}},
        SplitCase{"BackquotesAreText", "ss dir \"$/`id`\" -r", {"ss", "dir", "$/`id`", "-r"}},
        SplitCase{"DoubledPercentIsOnePercent", "ss dir \"$/100%%\" -o%%TEMP%%", {"ss", "dir", "$/100%", "-o%TEMP%"}},
        SplitCase{"FourPercentsAreTwo", "ss dir \"$/%%%%\"", {"ss", "dir", "$/%%"}},
        SplitCase{"DoubledPercentBeforeAQuoteLeavesTheQuoteClosing", "ss dir \"$/50%%\" -r", {"ss", "dir", "$/50%", "-r"}},
        SplitCase{"LonePercentInsideQuotes", "ss dir \"$/100%\"", {}, "", "a lone \"%\" would expand a variable"},
        SplitCase{"LonePercentsOfAVariable", "ss dir -o%TEMP%", {}, "", "a lone \"%\" would expand a variable"},
        SplitCase{"LonePercentOfAnArgument", "ss dir %1", {}, "", "a lone \"%\" would expand a variable"},
        SplitCase{"LonePercentAtTheLineEnd", "ss dir $/A %", {}, "", "a lone \"%\" would expand a variable"},
        SplitCase{"ThreePercentsLeaveALoneOne", "ss dir \"$/%%%\"", {}, "", "a lone \"%\" would expand a variable"},
        SplitCase{"DoubledPercentsDoNotMakeAnAmpersandText", "ss dir %%&x", {}, "", "\"&\""},
        SplitCase{"DollarsAreText", "ss dir $/A -oaccessscan.$$1", {"ss", "dir", "$/A", "-oaccessscan.$$1"}},
        SplitCase{"QuotedAmpersandPipeAndAngles", "ss dir \"$/A & B|C <D> ^E\"",
                  {"ss", "dir", "$/A & B|C <D> ^E"}},
        SplitCase{"UnquotedAmpersand", "ss dir $/A & del x", {}, "", "\"&\""},
        SplitCase{"UnquotedAmpersandInsideAWord", "ss dir $/A&B", {}, "", "\"&\""},
        SplitCase{"UnquotedPipe", "ss dir $/A | more", {}, "", "\"|\""},
        SplitCase{"UnquotedInput", "ss dir <in.txt", {}, "", "\"<\""},
        SplitCase{"UnquotedCaret", "ss dir $/A^", {}, "", "\"^\""},
        SplitCase{"AmpersandAfterAClosedQuote", "ss dir \"$/A\"&x", {}, "", "\"&\""},
        SplitCase{"Redirection", "ss status $/ -r -I- >lockedlist.$$$",
                  {"ss", "status", "$/", "-r", "-I-"}, "lockedlist.$$$"},
        SplitCase{"RedirectionJoinedToAWord", "ss status>out.txt", {"ss", "status"}, "out.txt"},
        SplitCase{"QuotedRedirectionTarget", "ss status > \"my out.txt\"", {"ss", "status"}, "my out.txt"},
        SplitCase{"QuotedAngleIsText", "ss dir \"a>b\"", {"ss", "dir", "a>b"}},
        SplitCase{"SecondRedirection", "ss status >a >b", {}, "", "second"},
        SplitCase{"AppendRedirection", "ss status >>a", {}, "", "second"},
        SplitCase{"RedirectionWithoutFile", "ss status >", {}, "", "names no file"},
        SplitCase{"RedirectionWithoutCommand", ">out.txt", {}, "", "without a command"},
        SplitCase{"OtherCommand", "del /q *.*", {}, "", "not ss"},
        SplitCase{"ShellAsCommand", "sh -c ls", {}, "", "not ss"},
        SplitCase{"ClientNameInOtherCase", "SS dir", {}, "", "not ss"},
        SplitCase{"QuotedClientName", "\"ss\" dir", {"ss", "dir"}},
        SplitCase{"EmptyLine", "", {}, "", nullptr, true},
        SplitCase{"BlanksAndTabs", " \t ", {}, "", nullptr, true},
        SplitCase{"EmptyQuotedWord", "ss dir \"\" -r", {"ss", "dir", "", "-r"}},
        SplitCase{"QuotesInsideAWord", "ss dir -o\"a b\"c", {"ss", "dir", "-oa bc"}},
        SplitCase{"TabsSeparate", "ss\tdir\t$/A", {"ss", "dir", "$/A"}},
        SplitCase{"BackslashInsideAWordIsText", "ss dir \"c:\\a\\\\b\" x\\y", {"ss", "dir", "c:\\a\\\\b", "x\\y"}},
        SplitCase{"BackslashBeforeAQuoteEscapesIt", "ss dir \"$/A\\\" -r", {"ss", "dir", "$/A\" -r"}},
        SplitCase{"TwoBackslashesBeforeTheClosingQuote", "ss dir \"$/A\\\\\" -r", {"ss", "dir", "$/A\\", "-r"}},
        SplitCase{"FourBackslashesBeforeTheClosingQuote", "ss dir \"$/A\\\\\\\\\" -r",
                  {"ss", "dir", "$/A\\\\", "-r"}},
        SplitCase{"ThreeBackslashesBeforeAQuote", "ss dir a\\\\\\\"b", {"ss", "dir", "a\\\"b"}},
        SplitCase{"BackslashesAtTheLineEnd", "ss dir a\\\\", {"ss", "dir", "a\\\\"}},
        SplitCase{"UnclosedQuoteRunsToTheEnd", "ss dir \"$/A B", {"ss", "dir", "$/A B"}},
        // The command interpreter opens or closes its quotes at every double
        // quote, a backslash before it or not: after a literal quote of the
        // client's, the two read | & < > ^ on opposite sides of the quotes.
        SplitCase{"AmpersandAfterAnEscapedQuote", "ss dir \"a\\\" & calc\" -r", {}, "", "\"&\""},
        SplitCase{"PipeAfterAnEscapedQuote", "ss dir \"a\\\" | more\"", {}, "", "\"|\""},
        SplitCase{"InputAfterAnEscapedQuote", "ss dir \"a\\\" <in.txt\"", {}, "", "\"<\""},
        SplitCase{"CaretAfterAnEscapedQuote", "ss dir \"a\\\" ^\"", {}, "", "\"^\""},
        SplitCase{"AmpersandAfterThreeBackslashesAndAQuote", "ss dir \"a\\\\\\\"&x\"", {}, "", "\"&\""},
        SplitCase{"RedirectionInsideTheClientsQuotes", "ss dir \"a\\\" >out.txt\"", {}, "", "inside the client's quotes"},
        SplitCase{"AmpersandTheInterpreterQuotesIsText", "ss dir \\\"a & b\\\"", {"ss", "dir", "\"a", "&", "b\""}},
        SplitCase{"AngleTheInterpreterQuotesIsText", "ss dir \\\"x > \"out c\"", {"ss", "dir", "\"x", ">", "out c"}},
        SplitCase{"AmpersandBetweenTheirQuotes", "ss dir \"a\\\" \"&\"", {"ss", "dir", "a\" &"}},
        SplitCase{"TwoEscapedQuotesBringThemBackInStep", "ss dir \"a\\\" b\\\" c\" >out.txt",
                  {"ss", "dir", "a\" b\" c"}, "out.txt"},
        SplitCase{"EscapedQuoteInTheRedirectionTarget", "ss status >a\\\"b c\"", {}, "", "target of \">\""}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// A command line with its client word replaced by the client's full path:
// however "ss" is written, the rest of the line stays as it was, and the
// path is quoted with its "%" doubled, so that the command interpreter and
// the client read it back as the path.
struct ClientLineCase {
  const char* name;
  const char* line;
  const char* expected;
};

class BatchLineRunningClient : public ::testing::TestWithParam<ClientLineCase> {};

TEST_P(BatchLineRunningClient, NamesTheClientByItsPath) {
  const ClientLineCase& c = GetParam();
  const std::string client = "C:\\Vault 100%\\ss.exe";
  const platform::BatchLine split = platform::splitBatchLine(c.line);
  ASSERT_FALSE(split.refused) << split.reason;
  EXPECT_EQ(platform::lineRunningClient(c.line, split, client), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BatchLineRunningClient,
    ::testing::Values(
        ClientLineCase{"Plain", "ss dir $/A -r", "\"C:\\Vault 100%%\\ss.exe\" dir $/A -r"},
        ClientLineCase{"LeadingBlanks", " \tss dir", " \t\"C:\\Vault 100%%\\ss.exe\" dir"},
        ClientLineCase{"Quoted", "\"ss\" dir", "\"C:\\Vault 100%%\\ss.exe\" dir"},
        ClientLineCase{"QuotedInParts", "s\"s\" dir", "\"C:\\Vault 100%%\\ss.exe\" dir"},
        ClientLineCase{"Alone", "ss", "\"C:\\Vault 100%%\\ss.exe\""},
        ClientLineCase{"RedirectedRightAfter", "ss>out.txt", "\"C:\\Vault 100%%\\ss.exe\">out.txt"},
        ClientLineCase{"RedirectedFirst", "> \"out 1.txt\" ss status", "> \"out 1.txt\" \"C:\\Vault 100%%\\ss.exe\" status"},
        ClientLineCase{"DoubledPercentsBefore", ">%%o%% ss dir \"$/50%%\"", ">%%o%% \"C:\\Vault 100%%\\ss.exe\" dir \"$/50%%\""}),
    [](const ::testing::TestParamInfo<ClientLineCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Starting batches. The client here is /bin/sh on POSIX, so that a batch line can
// report what the started process sees; the programs' own batches only ever
// name the client.

// The session of this process: the sixth field of /proc/self/stat, the
// first after the command name's closing parenthesis being the third.
long ownSession() {
  std::string stat = testsupport::readFile("/proc/self/stat");
  std::size_t at = stat.rfind(')') + 2;
  for (int field = 3; field < 6; ++field) at = stat.find(' ', at) + 1;
  return std::stol(stat.substr(at));
}

class PlatformBatch : public testsupport::TempDirTest {
 protected:
  platform::BatchStart start(const std::string& text) {
    testsupport::writeFile(path("test.bat"), text);
    return platform::startClientBatch(path("test.bat"), text, dir_.path());
  }
};

TEST_F(PlatformBatch, MissingClientSettingIsOneHint) {
  testsupport::ScopedEnvironment client(platform::kClientSetting, "");
  platform::BatchStart run = start("ss -c \"echo ran > ran.txt\"");
  EXPECT_FALSE(run.started);
  EXPECT_EQ(run.message,
            "VAULT_SS_CLIENT is not set: set it to the path of the Vault command-line client ss "
            "(ss is not looked up on PATH)");
  EXPECT_EQ(run.message.find('\n'), std::string::npos);
  EXPECT_FALSE(run.batch.running());
}

TEST_F(PlatformBatch, ClientThatCannotRunIsNamed) {
  testsupport::writeFile(path("client"), "not a program");
  for (const std::string& named : {path("client"), path("missing"), dir_.path()}) {
    testsupport::ScopedEnvironment client(platform::kClientSetting, named);
    platform::BatchStart run = start("ss dir");
    EXPECT_FALSE(run.started);
    EXPECT_EQ(run.message.rfind("VAULT_SS_CLIENT names " + named + ", which cannot be run: ", 0), 0u) << run.message;
  }
}

TEST_F(PlatformBatch, RefusedLineStartsNothing) {
#ifdef _WIN32
  // The command interpreter finds the client by its name, ss.
  testsupport::writeFile(path("ss.exe"), "");
  testsupport::ScopedEnvironment client(platform::kClientSetting, path("ss.exe"));
#else
  testsupport::ScopedEnvironment client(platform::kClientSetting, "/bin/sh");
#endif
  platform::BatchStart run = start("ss -c \"echo ran > ran.txt\"\r\nss dir $/A & echo x\r\n");
  EXPECT_FALSE(run.started);
  EXPECT_EQ(run.message, path("test.bat") + " line 2 not run: an unquoted \"&\" would start another command");
  platform::waitForStartedBatchesForTesting();
  EXPECT_FALSE(testsupport::pathExists(path("ran.txt")));
}

TEST_F(PlatformBatch, CommandsRunInOrderInTheWorkingDirectoryWithTheirOutputRedirected) {
#ifdef _WIN32
  GTEST_SKIP() << "needs /bin/sh as the client (POSIX only)";
#endif
  testsupport::ScopedEnvironment client(platform::kClientSetting, "/bin/sh");
  platform::BatchStart run = start(
      "ss -c \"echo one >> order.txt\"\r\n"
      "\r\n"
      "ss -c \"echo two >> order.txt; echo to-output; echo $1\" \"x y\" \"$(not run)\" >captured.txt\n"
      "ss -c \"pwd > where.txt\"");
  ASSERT_TRUE(run.started) << run.message;
  platform::waitForStartedBatchesForTesting();
  EXPECT_FALSE(run.batch.running());
  EXPECT_EQ(testsupport::readFile(path("order.txt")), "one\ntwo\n");
  EXPECT_EQ(testsupport::readFile(path("captured.txt")), "to-output\n$(not run)\n");
  std::string where = testsupport::readFile(path("where.txt"));
  ASSERT_FALSE(where.empty());
  where.pop_back();
  EXPECT_EQ(platform::pathInfo(where)->fileIndex, platform::pathInfo(dir_.path())->fileIndex);
}

// Batches whose commands meet their output file or their start, each with
// the files its commands leave behind (a file that should not be there:
// nullptr). A command that cannot get its output file does not run; the
// batch goes on with the next.
struct CommandStartCase {
  const char* name;
  const char* before;   // out.txt's text before the batch; nullptr: no such file
  const char* batch;
  std::vector<std::pair<const char*, const char*>> files;
};

class CommandStarts : public PlatformBatch, public ::testing::WithParamInterface<CommandStartCase> {};

TEST_P(CommandStarts, LeaveTheirFiles) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/bin/sh as the client");
  testsupport::ScopedEnvironment client(platform::kClientSetting, "/bin/sh");
  // The program ignores SIGPIPE and SIGXFSZ; the client starts with every
  // default.
  platform::failWritesInsteadOfEnding();
  if (GetParam().before != nullptr) testsupport::writeFile(path("out.txt"), GetParam().before);
  ASSERT_TRUE(platform::makeDirectory(path("taken")));
  platform::BatchStart run = start(GetParam().batch);
  ASSERT_TRUE(run.started) << run.message;
  platform::waitForStartedBatchesForTesting();
  for (const auto& [name, text] : GetParam().files) {
    if (text == nullptr) {
      EXPECT_FALSE(testsupport::pathExists(path(name))) << name;
    } else {
      EXPECT_EQ(testsupport::readFile(path(name)), text) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Batches, CommandStarts,
    ::testing::Values(
        CommandStartCase{"OutputFileEmptiedFirst", "an earlier, longer output\n", "ss -c \"printf new\" >out.txt",
                         {{"out.txt", "new"}}},
        CommandStartCase{"OutputFileMade", nullptr, "ss -c \"echo made\" >out.txt\r\nss -c \"echo more\" >more.txt",
                         {{"out.txt", "made\n"}, {"more.txt", "more\n"}}},
        CommandStartCase{"OutputInAMissingDirectory", nullptr,
                         "ss -c \"echo ran > ran.txt\" >missing/out.txt\r\nss -c \"echo next > next.txt\"",
                         {{"ran.txt", nullptr}, {"missing", nullptr}, {"next.txt", "next\n"}}},
        CommandStartCase{"OutputOntoADirectory", nullptr,
                         "ss -c \"echo ran > ran.txt\" >taken\r\nss -c \"echo next > next.txt\"",
                         {{"ran.txt", nullptr}, {"next.txt", "next\n"}}},
        CommandStartCase{"SignalsAtTheirDefaults", nullptr,
                         "ss -c \"grep -E '^Sig(Blk|Ign)' /proc/self/status\" >out.txt",
                         {{"out.txt", "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n"}}}),
    [](const ::testing::TestParamInfo<CommandStartCase>& info) { return std::string(info.param.name); });

// A redirected output is made anew: what stands under its name (a link to
// another file, a dangling link, a FIFO) goes first, and the command's
// output lands in a new regular file of its own. The linked file keeps its
// bytes, nothing is made where a link points, and a FIFO holds nothing up.
TEST_F(PlatformBatch, RedirectedOutputIsMadeAnewNeverThroughALinkOrOnAFifo) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/bin/sh as the client, links and FIFOs");
  testsupport::ScopedEnvironment client(platform::kClientSetting, "/bin/sh");
  testsupport::writeFile(path("target.txt"), "another user's");
  std::filesystem::create_symlink(path("target.txt"), path("linked.txt"));
  std::filesystem::create_symlink(path("made-through-a-link.txt"), path("dangling.txt"));
  ASSERT_EQ(testsupport::runProgram("/usr/bin/mkfifo", {path("fifo.txt")}, dir_.path()).exitCode, 0);
  platform::BatchStart run = start(
      "ss -c \"echo one\" >linked.txt\r\n"
      "ss -c \"echo two\" >dangling.txt\r\n"
      "ss -c \"echo three\" >fifo.txt\r\n");
  ASSERT_TRUE(run.started) << run.message;
  platform::waitForStartedBatchesForTesting();
  EXPECT_EQ(testsupport::readFile(path("target.txt")), "another user's");
  EXPECT_FALSE(testsupport::pathExists(path("made-through-a-link.txt")));
  for (const auto& [name, text] : {std::pair{"linked.txt", "one\n"}, {"dangling.txt", "two\n"}, {"fifo.txt", "three\n"}}) {
    const std::optional<platform::FileInfo> info = platform::pathInfo(path(name));
    ASSERT_TRUE(info) << name;
    EXPECT_TRUE(info->isRegular) << name;
    EXPECT_EQ(testsupport::readFile(path(name)), text) << name;
  }
  EXPECT_EQ(run.batch.endStatus(), 0);
}

// Every command runs; the batch ends with the status of the first that
// failed: its exit status, 128 and the signal's number for one that a
// signal ended, 1 for one whose output could not be made (it does not run).
struct EndStatusCase {
  const char* name;
  const char* batch;
  int status;
};

class BatchEndStatus : public PlatformBatch, public ::testing::WithParamInterface<EndStatusCase> {};

TEST_P(BatchEndStatus, IsThatOfTheFirstCommandThatFailed) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/bin/sh as the client");
  testsupport::ScopedEnvironment client(platform::kClientSetting, "/bin/sh");
  testsupport::makeDirectories(path("taken/below"));
  platform::BatchStart run = start(std::string(GetParam().batch) + "\r\nss -c \"echo last > last.txt\"\r\n");
  ASSERT_TRUE(run.started) << run.message;
  platform::waitForStartedBatchesForTesting();
  EXPECT_EQ(run.batch.endStatus(), GetParam().status);
  EXPECT_EQ(testsupport::readFile(path("last.txt")), "last\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, BatchEndStatus,
    ::testing::Values(EndStatusCase{"EveryCommandSucceeded", "ss -c true\r\nss -c \"echo x\" >out.txt", 0},
                      EndStatusCase{"FirstFailureKept", "ss -c \"exit 3\"\r\nss -c \"exit 5\"", 3},
                      EndStatusCase{"LaterFailure", "ss -c true\r\nss -c \"exit 4\"", 4},
                      EndStatusCase{"OutputThatCannotBeMade", "ss -c \"echo ran > ran.txt\" >taken", 1},
                      EndStatusCase{"EndedBySignal", "ss -c \"kill -TERM $$\"", 128 + 15}),
    [](const ::testing::TestParamInfo<EndStatusCase>& info) { return std::string(info.param.name); });

TEST_F(PlatformBatch, EndStatusIsNothingWhileTheBatchRunsOrWhenNoneStarted) {
  EXPECT_EQ(platform::RunningBatch().endStatus(), std::nullopt);
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/bin/sh as the client");
  testsupport::ScopedEnvironment client(platform::kClientSetting, "/bin/sh");
  platform::BatchStart run = start("ss -c \"while [ ! -e go ]; do sleep 0.01; done; exit 2\"");
  ASSERT_TRUE(run.started) << run.message;
  EXPECT_EQ(run.batch.endStatus(), std::nullopt);
  testsupport::writeFile(path("go"), "");
  platform::waitForStartedBatchesForTesting();
  EXPECT_EQ(run.batch.endStatus(), 2);
}

TEST_F(PlatformBatch, BatchRunsDetached) {
#ifdef _WIN32
  GTEST_SKIP() << "needs /bin/sh as the client (POSIX only)";
#endif
  testsupport::ScopedEnvironment client(platform::kClientSetting, "/bin/sh");
  platform::File held = platform::File::open(path("held.txt"), platform::OpenMode::WriteCreateTruncateBinary);
  ASSERT_TRUE(held.isOpen());
  platform::BatchStart run = start(
      "ss -c \"readlink /proc/self/fd/0 > stdin.txt; cut -d' ' -f6 /proc/$$/stat > session.txt\"\r\n"
      "ss -c \"ls /proc/$$/fd\" >fds.txt\r\n");
  ASSERT_TRUE(run.started) << run.message;
  platform::waitForStartedBatchesForTesting();
  EXPECT_EQ(testsupport::readFile(path("stdin.txt")), "/dev/null\n");
  EXPECT_EQ(testsupport::readFile(path("fds.txt")), "0\n1\n2\n");
  std::string session = testsupport::readFile(path("session.txt"));
  ASSERT_FALSE(session.empty());
  EXPECT_NE(std::stol(session), ownSession());
}

// The batch's own process holds none of the program's descriptors, not even
// one the program left open across a start of another program, and reads
// its standard input from the null device while its commands run. It is a
// fresh start, not a copy of the program: the program's words (which may
// hold a password) are not on its command line.
TEST_F(PlatformBatch, RunnerHoldsNothingOfTheProgram) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/bin/sh as the client");
  testsupport::ScopedEnvironment client(platform::kClientSetting, "/bin/sh");
  // A stream of the C library is not closed when another program starts.
  std::FILE* inheritable = std::fopen(path("inheritable.txt").c_str(), "w");
  ASSERT_NE(inheritable, nullptr);
  platform::BatchStart run = start(
      "ss -c \"ls /proc/$PPID/fd\" >runner-fds.txt\r\n"
      "ss -c \"readlink /proc/$PPID/fd/0\" >runner-stdin.txt\r\n"
      "ss -c \"ls /proc/$$/fd\" >client-fds.txt\r\n"
      "ss -c \"cat /proc/$PPID/cmdline\" >runner-cmdline.txt\r\n");
  std::fclose(inheritable);
  ASSERT_TRUE(run.started) << run.message;
  platform::waitForStartedBatchesForTesting();
  EXPECT_EQ(testsupport::readFile(path("runner-fds.txt")), "0\n1\n2\n");
  EXPECT_EQ(testsupport::readFile(path("runner-stdin.txt")), "/dev/null\n");
  EXPECT_EQ(testsupport::readFile(path("client-fds.txt")), "0\n1\n2\n");
  const std::string runnerWords = testsupport::readFile(path("runner-cmdline.txt"));
  ASSERT_FALSE(runnerWords.empty());
  EXPECT_NE(runnerWords, testsupport::readFile("/proc/self/cmdline"));
}

// The batch's text is taken once, before anything starts, and the file is
// never read: a batch file changed while the first command runs changes
// nothing of what runs after it.
TEST_F(PlatformBatch, BatchChangedAfterTheStartRunsAsRead) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/bin/sh as the client");
  testsupport::ScopedEnvironment client(platform::kClientSetting, "/bin/sh");
  platform::BatchStart run = start(
      "ss -c \"while [ ! -e go ]; do sleep 0.01; done\"\r\n"
      "ss -c \"echo as read > which.txt\"\r\n");
  ASSERT_TRUE(run.started) << run.message;
  testsupport::writeFile(path("test.bat"), "ss -c \"echo changed > which.txt\"\r\nss -c \"echo changed > which.txt\"\r\n");
  testsupport::writeFile(path("go"), "");
  platform::waitForStartedBatchesForTesting();
  EXPECT_EQ(testsupport::readFile(path("which.txt")), "as read\n");
}

// Commands whose words are far longer than what the system passes at once
// between processes reach the client whole and in their order.
TEST_F(PlatformBatch, LongWordsReachTheClientWhole) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/bin/sh as the client");
  testsupport::ScopedEnvironment client(platform::kClientSetting, "/bin/sh");
  std::vector<std::string> words;
  std::string batch;
  for (int command = 0; command < 4; ++command) {
    std::string word;
    for (int at = 0; word.size() < 120000; ++at) word += std::to_string(command * 1000003 + at) + "-";
    batch += "ss -c \"printf %%s \\\"$1\\\"\" x " + word + " >out" + std::to_string(command) + ".txt\r\n";
    words.push_back(std::move(word));
  }
  platform::BatchStart run = start(batch);
  ASSERT_TRUE(run.started) << run.message;
  platform::waitForStartedBatchesForTesting();
  for (int command = 0; command < 4; ++command)
    EXPECT_EQ(testsupport::readFile(path("out" + std::to_string(command) + ".txt")), words[command]) << command;
}

// The batch runs on by itself when the program that started it has ended:
// the starter (a child of the test) ends while the first command waits on
// a FIFO; only then does the test let that command go, and the second
// command still runs and answers through another FIFO.
using PlatformBatchDeathTest = PlatformBatch;

TEST_F(PlatformBatchDeathTest, RunsOnWhenTheProgramHasEnded) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/bin/sh as the client and FIFOs");
  testsupport::ScopedEnvironment client(platform::kClientSetting, "/bin/sh");
  ASSERT_EQ(testsupport::runProgram("/usr/bin/mkfifo", {path("go"), path("done")}, dir_.path()).exitCode, 0);
  const std::string text =
      "ss -c \"read line < go; echo \\\"$line\\\" > first.txt\"\r\n"
      "ss -c \"echo second > done\"\r\n";
  testsupport::writeFile(path("test.bat"), text);
  EXPECT_EXIT(
      {
        platform::BatchStart run = platform::startClientBatch(path("test.bat"), text, dir_.path());
        std::_Exit(run.started ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  std::ofstream(path("go")) << "let go\n";
  std::string line;
  std::ifstream done(path("done"));
  std::getline(done, line);
  EXPECT_EQ(line, "second");
  EXPECT_EQ(testsupport::readFile(path("first.txt")), "let go\n");
}

TEST_F(PlatformBatch, RunningUntilItsCommandsHaveEnded) {
#ifdef _WIN32
  GTEST_SKIP() << "needs /bin/sh as the client (POSIX only)";
#endif
  testsupport::ScopedEnvironment client(platform::kClientSetting, "/bin/sh");
  platform::BatchStart run = start("ss -c \"while [ ! -e go ]; do sleep 0.01; done; echo done > done.txt\"");
  ASSERT_TRUE(run.started) << run.message;
  EXPECT_TRUE(run.batch.running());
  EXPECT_FALSE(testsupport::pathExists(path("done.txt")));
  testsupport::writeFile(path("go"), "");
  platform::waitForStartedBatchesForTesting();
  EXPECT_FALSE(run.batch.running());
  EXPECT_EQ(testsupport::readFile(path("done.txt")), "done\n");
}

#ifdef _WIN32
// On Windows the command interpreter runs the batch. The client is the
// suite's stand-in for ss, copied under the name ss.exe into a directory
// of its own, which the setting names; it logs each run's words.
class PlatformBatchInterpreter : public PlatformBatch {
 protected:
  void SetUp() override {
    PlatformBatch::SetUp();
    // This test program is in <build>/platform, the stand-in in <build>/bin.
    const std::filesystem::path self = platform::runningProgramPath();
    ASSERT_FALSE(self.empty());
    testsupport::makeDirectories(path("client"));
    std::filesystem::copy_file(self.parent_path().parent_path() / "bin" / "ssdouble.exe", client_);
  }
  const std::string client_ = platform::joinPath(path("client"), "ss.exe");
};

TEST_F(PlatformBatchInterpreter, CommandsRunInOrderWithTheirWordsAndOutput) {
  testsupport::ScopedEnvironment client(platform::kClientSetting, client_);
  testsupport::ScopedEnvironment log("VAULT_SS_DOUBLE_LOG", path("log.txt"));
  platform::BatchStart run = start(
      "ss cp \"$/A B\"\r\n"
      "\r\n"
      "ss status \"$/x&y|z<w>v^u\" -r >captured.txt\r\n"
      "ss cp $/last\r\n");
  ASSERT_TRUE(run.started) << run.message;
  platform::waitForStartedBatchesForTesting();
  EXPECT_FALSE(run.batch.running());
  EXPECT_EQ(testsupport::readFile(path("log.txt")),
            "[cp] [$/A B]\r\n[status] [$/x&y|z<w>v^u] [-r]\r\n[cp] [$/last]\r\n");
  EXPECT_NE(testsupport::readFile(path("captured.txt")).find("No checked out files found."), std::string::npos);
}

TEST_F(PlatformBatchInterpreter, RunningUntilTheClientHasEnded) {
  testsupport::ScopedEnvironment client(platform::kClientSetting, client_);
  platform::Listener listener = platform::Listener::onLoopback();
  ASSERT_TRUE(listener.isOpen());
  testsupport::ScopedEnvironment hold("VAULT_SS_DOUBLE_HOLD", std::to_string(listener.port()));
  platform::BatchStart run = start("ss status $/ -r >held.txt\r\n");
  ASSERT_TRUE(run.started) << run.message;
  platform::Socket held = listener.accept(60000);
  ASSERT_TRUE(held.isOpen());
  EXPECT_TRUE(run.batch.running());
  held.close();
  platform::waitForStartedBatchesForTesting();
  EXPECT_FALSE(run.batch.running());
  EXPECT_NE(testsupport::readFile(path("held.txt")).find("No checked out files found."), std::string::npos);
}

// The client that runs is the one the setting names, whatever the working
// directory holds under the name ss: the interpreter, which would search
// the current directory first, is given the client's full path. The
// stand-ins in the working directory would leave local.txt (a batch) or
// write no log (another program, the system's hostname).
struct LocalClientCase {
  const char* name;
  const char* file;
  bool batch;
};

class PlatformBatchLocalClient : public PlatformBatchInterpreter,
                                 public ::testing::WithParamInterface<LocalClientCase> {};

TEST_P(PlatformBatchLocalClient, ConfiguredClientRuns) {
  const LocalClientCase& c = GetParam();
  if (c.batch) {
    testsupport::writeFile(path(c.file), "@echo local>local.txt\r\n");
  } else {
    // Another program of the system, which writes no log.
    const std::string system = platform::joinPath(platform::environmentValue("SystemRoot"), "System32");
    std::filesystem::copy_file(platform::joinPath(system, "hostname.exe"), path(c.file));
  }
  testsupport::ScopedEnvironment client(platform::kClientSetting, client_);
  testsupport::ScopedEnvironment log("VAULT_SS_DOUBLE_LOG", path("log.txt"));
  platform::BatchStart run = start("ss cp $/A\r\nss status $/ -r >captured.txt\r\n");
  ASSERT_TRUE(run.started) << run.message;
  platform::waitForStartedBatchesForTesting();
  EXPECT_FALSE(testsupport::pathExists(path("local.txt")));
  EXPECT_EQ(testsupport::readFile(path("log.txt")), "[cp] [$/A]\r\n[status] [$/] [-r]\r\n");
  EXPECT_NE(testsupport::readFile(path("captured.txt")).find("No checked out files found."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, PlatformBatchLocalClient,
                         ::testing::Values(LocalClientCase{"Bat", "ss.bat", true}, LocalClientCase{"Cmd", "ss.cmd", true},
                                           LocalClientCase{"Exe", "ss.exe", false},
                                           LocalClientCase{"Com", "ss.com", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A working directory whose path holds "%NAME%" of a set variable: the
// interpreter is not given a name that it would expand, and the batch runs
// there; the file it ran is gone once it has ended.
TEST_F(PlatformBatchInterpreter, WorkingDirectoryWithAVariableInItsName) {
  const std::string directory = path("at %VAULT_TEST_PART% and %PATH%");
  testsupport::makeDirectories(directory);
  testsupport::ScopedEnvironment part("VAULT_TEST_PART", "elsewhere");
  testsupport::ScopedEnvironment client(platform::kClientSetting, client_);
  testsupport::ScopedEnvironment log("VAULT_SS_DOUBLE_LOG", path("log.txt"));
  const std::string batch = platform::joinPath(directory, "test.bat");
  const std::string text = "ss cp $/A\r\nss status $/ -r >captured.txt\r\n";
  testsupport::writeFile(batch, text);
  platform::BatchStart run = platform::startClientBatch(batch, text, directory);
  ASSERT_TRUE(run.started) << run.message;
  platform::waitForStartedBatchesForTesting();
  EXPECT_FALSE(run.batch.running());
  EXPECT_EQ(testsupport::readFile(path("log.txt")), "[cp] [$/A]\r\n[status] [$/] [-r]\r\n");
  EXPECT_NE(testsupport::readFile(platform::joinPath(directory, "captured.txt")).find("No checked out files found."),
            std::string::npos);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"captured.txt", "test.bat"}));
}

// The file the interpreter runs keeps the status of the first command that
// failed and ends with it, though the commands after it succeed. (A
// redirection the interpreter cannot make sets the status it sees; wine's
// interpreter sets none, so that case is not shown here.)
TEST_F(PlatformBatchInterpreter, EndStatusIsThatOfTheFirstCommandThatFailed) {
  testsupport::ScopedEnvironment client(platform::kClientSetting, client_);
  for (const auto& [batch, status] : {std::pair{"ss cp $/A\r\nss status $/ -r >captured.txt\r\n", 0},
                                      {"ss unknown\r\nss cp $/A\r\n", 1}}) {
    platform::BatchStart run = start(batch);
    ASSERT_TRUE(run.started) << run.message;
    platform::waitForStartedBatchesForTesting();
    EXPECT_EQ(run.batch.endStatus(), status) << batch;
  }
}

// The batches name the client ss: a client under another name is refused
// before anything starts.
TEST_F(PlatformBatchInterpreter, ClientUnderAnotherNameIsRefused) {
  const std::string other = platform::joinPath(path("client"), "ssdouble.exe");
  std::filesystem::copy_file(client_, other);
  testsupport::ScopedEnvironment client(platform::kClientSetting, other);
  platform::BatchStart run = start("ss cp $/\r\n");
  EXPECT_FALSE(run.started);
  EXPECT_EQ(run.message.rfind("VAULT_SS_CLIENT names " + other + ", which cannot be run: ", 0), 0u) << run.message;
}
#endif

}  // namespace

#include "platform/batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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
        SplitCase{"UnclosedQuoteRunsToTheEnd", "ss dir \"$/A B", {"ss", "dir", "$/A B"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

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
    return platform::startClientBatch(path("test.bat"), dir_.path());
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
  // The program ignores SIGPIPE; the client starts with every default.
  platform::failWritesToClosedPipes();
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

// The interpreter finds the client by the name ss alone: a client under
// another name is refused before anything starts.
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

// A started batch whose commands a test runs in this process: the batch is
// read and checked as when a process runs it, and the commands and the
// directory reach the test's runner exactly.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/batch.h"
#include "platform/faults.h"
#include "tools/testsupport/testsupport.h"

namespace {

// What the test's runner was handed, call by call.
struct HandedBatch {
  std::vector<platform::BatchCommand> commands;
  std::string directory;
};

class BatchRunnerSeam : public testsupport::TempDirTest {
 protected:
  void SetUp() override {
    platform::setBatchCommandsRunnerForTesting(
        [this](const std::vector<platform::BatchCommand>& commands, const std::string& directory) {
          handed_.push_back({commands, directory});
        });
  }
  void TearDown() override { platform::setBatchCommandsRunnerForTesting({}); }

  // A client that the layer accepts; the test's runner never runs it.
  std::string client() {
#ifdef _WIN32
    // The command interpreter finds the client by its name, ss.
    testsupport::writeFile(path("ss.exe"), "");
    return path("ss.exe");
#else
    return "/bin/sh";
#endif
  }

  platform::BatchStart start(const std::string& text, const std::string& directory) {
    testsupport::writeFile(path("test.bat"), text);
    return platform::startClientBatch(path("test.bat"), text, directory);
  }

  std::vector<HandedBatch> handed_;
};

TEST_F(BatchRunnerSeam, CommandsAndDirectoryHandedOverAsSplit) {
  const std::string ss = client();
  testsupport::ScopedEnvironment setting(platform::kClientSetting, ss);
  for (const std::string& directory : {dir_.path(), std::string()}) {
    handed_.clear();
    platform::BatchStart run = start(
        "ss status $/ -r -I- >lockedlist.$$$\r\n"
        "\r\n"
        "  \t\r\n"
        "ss dir \"$/A B\" \"\" -o\"x y\"c\n"
        "ss history \"$/A & B|C <D> ^E\" -YAdmin,pw > \"out file.txt\"\r\n"
        "ss cp $/last",
        directory);
    ASSERT_TRUE(run.started) << run.message;
    EXPECT_EQ(run.message, "");
    EXPECT_FALSE(run.batch.running());
    ASSERT_EQ(handed_.size(), 1u);
    EXPECT_EQ(handed_[0].directory, directory);
    const std::vector<platform::BatchCommand> expected = {
        {{ss, "status", "$/", "-r", "-I-"}, "lockedlist.$$$"},
        {{ss, "dir", "$/A B", "", "-ox yc"}, ""},
        {{ss, "history", "$/A & B|C <D> ^E", "-YAdmin,pw"}, "out file.txt"},
        {{ss, "cp", "$/last"}, ""},
    };
    ASSERT_EQ(handed_[0].commands.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(handed_[0].commands[i].words, expected[i].words) << i;
      EXPECT_EQ(handed_[0].commands[i].outputFile, expected[i].outputFile) << i;
    }
  }
  // Nothing ran as a process: no output file was made.
  EXPECT_FALSE(testsupport::pathExists(path("lockedlist.$$$")));
}

// The text is what runs: the file the batch names is never read (here
// there is none).
TEST_F(BatchRunnerSeam, TextRunsWithoutTheFileBeingRead) {
  testsupport::ScopedEnvironment setting(platform::kClientSetting, client());
  platform::BatchStart run = platform::startClientBatch(path("never written.bat"), "ss cp $/\r\n", dir_.path());
  ASSERT_TRUE(run.started) << run.message;
  ASSERT_EQ(handed_.size(), 1u);
  ASSERT_EQ(handed_[0].commands.size(), 1u);
  EXPECT_EQ(handed_[0].commands[0].words.back(), "$/");
  EXPECT_FALSE(testsupport::pathExists(path("never written.bat")));
}

TEST_F(BatchRunnerSeam, BatchOfNoCommandsIsHandedOverEmpty) {
  testsupport::ScopedEnvironment setting(platform::kClientSetting, client());
  platform::BatchStart run = start("\r\n \r\n", dir_.path());
  ASSERT_TRUE(run.started) << run.message;
  ASSERT_EQ(handed_.size(), 1u);
  EXPECT_TRUE(handed_[0].commands.empty());
}

// Each batch that is not started reaches the runner with nothing and gives
// the message it gives when a process would have run it.
struct NotStartedCase {
  const char* name;
  bool clientSet;
  const char* batch;
  bool startFails;           // the start itself fails
  const char* message;       // how the message begins; "@" stands for the batch's path
};

std::string withBatchPath(std::string text, const std::string& batchPath) {
  const std::size_t at = text.find('@');
  return at == std::string::npos ? text : text.replace(at, 1, batchPath);
}

class BatchRunnerNotStarted : public BatchRunnerSeam, public ::testing::WithParamInterface<NotStartedCase> {};

TEST_P(BatchRunnerNotStarted, RunnerNeverCalled) {
  const NotStartedCase& c = GetParam();
  testsupport::ScopedEnvironment setting(platform::kClientSetting, c.clientSet ? client() : "");
  testsupport::writeFile(path("test.bat"), c.batch);
  platform::BatchStart run;
  {
    platform::ScopedFault fault(c.startFails ? testsupport::failEvery(platform::SysOp::Start, platform::ErrorKind::noSpace)
                                             : platform::FaultHook());
    run = platform::startClientBatch(path("test.bat"), c.batch, dir_.path());
  }
  EXPECT_FALSE(run.started);
  EXPECT_FALSE(run.batch.running());
  EXPECT_TRUE(handed_.empty());
  EXPECT_EQ(run.message.rfind(withBatchPath(c.message, path("test.bat")), 0), 0u) << run.message;
  EXPECT_EQ(run.message.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BatchRunnerNotStarted,
    ::testing::Values(
        NotStartedCase{"ClientSettingMissing", false, "ss dir\r\n", false,
                       "VAULT_SS_CLIENT is not set: set it to the path of the Vault command-line client ss "
                       "(ss is not looked up on PATH)"},
        NotStartedCase{"LaterLineRefused", true, "ss cp $/\r\nss dir $/A & echo x\r\n", false,
                       "@ line 2 not run: an unquoted \"&\" would start another command"},
        NotStartedCase{"OtherCommandRefused", true, "ss cp $/\r\n\r\ndel x\r\n", false,
                       "@ line 3 not run: the command is not ss"},
        NotStartedCase{"SecondRedirectionRefused", true, "ss status >a >b\r\n", false,
                       "@ line 1 not run: a second \">\" redirection"},
        NotStartedCase{"StartFails", true, "ss cp $/\r\n", true, "cannot start the batch @: "}),
    [](const ::testing::TestParamInfo<NotStartedCase>& info) { return std::string(info.param.name); });

// The Windows command interpreter cannot make a network path (a UNC path,
// as a scheduled task may start in) its current folder: it would run in the
// Windows folder and never find the batch. A batch for such a directory is
// refused before anything is written or run, and the message says why. (Wine
// gives a program no network path as its current directory; the programs
// hand their working directory to startClientBatch, as this test does.)
TEST_F(BatchRunnerSeam, NetworkDirectoryIsRefusedWithTheReason) {
  if (testsupport::kPosix) GTEST_SKIP() << "network paths as working directories are Windows only";
  testsupport::ScopedEnvironment setting(platform::kClientSetting, client());
  // Each directory as given and as the message shows it, from the root.
  const std::pair<std::string, std::string> directories[] = {
      {"\\\\server\\share\\dir", "\\\\server\\share\\dir"}, {"//server/share", "\\\\server\\share"}};
  for (const auto& [directory, shown] : directories) {
    platform::BatchStart run = start("ss cp $/\r\n", directory);
    EXPECT_FALSE(run.started) << directory;
    EXPECT_EQ(run.message, "cannot start the batch " + path("test.bat") + ": " + shown +
                               " is a network path (\\\\server\\share), which the command interpreter cannot run a "
                               "batch in: start the program in a folder on a drive letter");
  }
  EXPECT_TRUE(handed_.empty());
}

TEST_F(BatchRunnerSeam, EmptyRunnerRestoresTheProcess) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/bin/sh as the client");
  platform::setBatchCommandsRunnerForTesting({});
  testsupport::ScopedEnvironment setting(platform::kClientSetting, "/bin/sh");
  platform::BatchStart run = start("ss -c \"echo ran\" >ran.txt\r\n", dir_.path());
  ASSERT_TRUE(run.started) << run.message;
  platform::waitForStartedBatchesForTesting();
  EXPECT_TRUE(handed_.empty());
  EXPECT_EQ(testsupport::readFile(path("ran.txt")), "ran\n");
}

}  // namespace

// A client batch run end to end with the client double as the client and
// the wait's sleep replaced: each failure told apart, the program's lines in
// their order, and a batch that holds a password readable by its owner alone
// while it exists and gone however the run ends.
#include "clientbatch/clientbatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/batch.h"
#include "platform/path.h"
#include "platform/report.h"
#include "platform/text.h"
#include "tools/testsupport/testsupport.h"

namespace clientbatch {
namespace {

// The run's current directory is the test's directory, as the program
// runner makes it for a program.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::string& path) : earlier_(platform::currentDirectory()) {
    platform::changeDirectory(path);
  }
  ~CurrentDirectory() {
    if (earlier_) platform::changeDirectory(*earlier_);
  }
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  std::optional<std::string> earlier_;
};

// What the batch file was like at one sleep of the wait.
struct BatchSeen {
  bool exists = false;
  bool readableByAll = false;
  std::string text;
};

// The suite's stand-in client; on Windows, where the command interpreter
// finds the client by the name ss alone, a copy of it named ss.exe in
// `directory`.
std::string standInClient(const std::string& directory) {
  const std::string program = testsupport::programPath("ssdouble");
  if (testsupport::kPosix) return program;
  testsupport::makeDirectories(directory);
  const std::string client = platform::joinPath(directory, "ss.exe");
  std::filesystem::copy_file(program, client);
  return client;
}

// Whether files carry rights for others than their owner that a batch
// holding a password takes away (POSIX's permission bits).
constexpr bool kOwnerOnlyFiles = testsupport::kPosix;

class RunClientBatch : public testsupport::TempDirTest {
 protected:
  RunClientBatch()
      : here_(dir_.path()),
        client_(platform::kClientSetting, standInClient(path("client"))),
        listings_("VAULT_SS_DOUBLE_LISTINGS", path("listings")),
        log_("VAULT_SS_DOUBLE_LOG", path("client.log")),
        sleep_([this](std::uint32_t ms) {
          sleeps.push_back(ms);
          platform::waitForStartedBatchesForTesting();
          BatchSeen seen;
          if (std::optional<platform::FileInfo> info = platform::pathInfo(path("run.bat"))) {
            seen.exists = true;
            seen.readableByAll = info->readableByAll;
            seen.text = testsupport::readFile(path("run.bat"));
          }
          batchAtSleep.push_back(seen);
        }) {
    testsupport::makeDirectories(path("listings"));
    testsupport::writeFile(path("listings/dir.txt"), "$/A:\r\nx.c\r\n");
  }

  ClientBatch batch(const std::string& text = "ss dir \"$/A\" -r -orun.$$$") const {
    return ClientBatch{
        .batchName = "run.bat",
        .text = text,
        .workFile = "run.$$$",
        .directory = dir_.path(),
        .wait = {7000, "*", false, false},
        .generating = "\nGenerating run.bat",
        .executing = "\nExecuting it",
        .waiting = "\nWaiting for Vault",
        .notWritten = "\nNot written",
        .notStarted = "\nNot started\n",
    };
  }

  std::string clientLog() const {
    return testsupport::pathExists(path("client.log")) ? testsupport::readFile(path("client.log")) : "";
  }

  static std::string contentOf(platform::File file) {
    platform::LineReader reader;
    std::string content, line;
    if (!reader.attach(std::move(file))) return "<not open>";
    while (reader.next(line)) content += line + "|";
    return content;
  }

  std::vector<std::uint32_t> sleeps;
  std::vector<BatchSeen> batchAtSleep;
  std::ostringstream out, err;

 private:
  CurrentDirectory here_;
  testsupport::ScopedEnvironment client_;
  testsupport::ScopedEnvironment listings_;
  testsupport::ScopedEnvironment log_;
  testsupport::ScopedSleep sleep_;
};

TEST_F(RunClientBatch, EarlierRunsFilesGoFirstThenTheWorkFileIsReturnedOpen) {
  // A listing and a batch left from an earlier run are never this run's.
  testsupport::writeFile(path("run.$$$"), "$/Old:\r\n");
  testsupport::writeFile(path("run.bat"), "ss dir \"$/Old\" -r -orun.$$$");
  ClientBatchResult run = runClientBatch(batch(), out, err);
  ASSERT_EQ(run.end, ClientBatchEnd::WorkFileOpened);
  EXPECT_EQ(contentOf(std::move(run.workFile)), "$/A:|x.c|");
  EXPECT_EQ(out.str(), "\nGenerating run.bat\nExecuting it\nWaiting for Vault*");
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(sleeps, std::vector<std::uint32_t>{7000});
  EXPECT_EQ(clientLog(), "[dir] [$/A] [-r] [-orun.$$$]\r\n");
  // A batch without a password stays, readable by everyone, until the next run.
  ASSERT_EQ(batchAtSleep.size(), 1u);
  EXPECT_TRUE(batchAtSleep[0].readableByAll);
  EXPECT_EQ(testsupport::readFile(path("run.bat")), "ss dir \"$/A\" -r -orun.$$$");
  EXPECT_FALSE(testsupport::pathExists(path("run.bat.tmp")));
}

TEST_F(RunClientBatch, BatchThatCannotBeWrittenStartsNothing) {
  testsupport::writeFile(path("run.$$$"), "$/Old:\r\n");
  ClientBatch b = batch();
  b.batchName = "missing/run.bat";
  ClientBatchResult run = runClientBatch(b, out, err);
  EXPECT_EQ(run.end, ClientBatchEnd::NotWritten);
  EXPECT_FALSE(run.workFile.isOpen());
  EXPECT_EQ(out.str(), "\nGenerating run.bat\nNot written");
  EXPECT_EQ(err.str(), "");
  EXPECT_TRUE(sleeps.empty());
  EXPECT_EQ(clientLog(), "");
  // The earlier run's work file is gone all the same.
  EXPECT_FALSE(testsupport::pathExists(path("run.$$$")));
}

TEST_F(RunClientBatch, BatchThatIsNotStartedIsNotWaitedFor) {
  testsupport::ScopedEnvironment noClient(platform::kClientSetting, "");
  ClientBatchResult run = runClientBatch(batch(), out, err);
  EXPECT_EQ(run.end, ClientBatchEnd::NotStarted);
  EXPECT_FALSE(run.workFile.isOpen());
  EXPECT_EQ(out.str(), "\nGenerating run.bat\nExecuting it\nNot started\n");
  EXPECT_EQ(err.str(),
            "VAULT_SS_CLIENT is not set: set it to the path of the Vault command-line client ss "
            "(ss is not looked up on PATH)\n");
  EXPECT_TRUE(sleeps.empty());
  EXPECT_TRUE(testsupport::pathExists(path("run.bat")));
}

TEST_F(RunClientBatch, RefusedBatchLineIsNotStarted) {
  ClientBatchResult run = runClientBatch(batch("ss dir $/A|more"), out, err);
  EXPECT_EQ(run.end, ClientBatchEnd::NotStarted);
  EXPECT_EQ(err.str(), path("run.bat") + " line 1 not run: an unquoted \"|\" would pipe into another command\n");
  EXPECT_EQ(clientLog(), "");
}

// A client that fails and writes nothing gave no listing: its batch ended
// with a failing status and left the work file empty (a redirection makes
// it before the client runs) or absent. The run ends as for a batch that
// could not be run, with one line that gives the status.
TEST_F(RunClientBatch, FailingClientThatWroteNothingEndsTheRun) {
  testsupport::ScopedEnvironment fail("VAULT_SS_DOUBLE_FAIL", "1");
  for (const char* text : {"ss status $/ -r -I- >run.$$$", "ss dir \"$/A\" -r -orun.$$$"}) {
    SCOPED_TRACE(text);
    out.str("");
    err.str("");
    ClientBatchResult run = runClientBatch(batch(text), out, err);
    EXPECT_EQ(run.end, ClientBatchEnd::NotStarted);
    EXPECT_FALSE(run.workFile.isOpen());
    EXPECT_EQ(out.str(), "\nGenerating run.bat\nExecuting it\nWaiting for Vault*\nNot started\n");
    EXPECT_EQ(err.str(), "\nERROR The client batch has ended with exit status 1 and wrote nothing to run.$$$\n");
  }
  EXPECT_EQ(sleeps, (std::vector<std::uint32_t>{7000, 7000}));
}

// What stands under the work file's name and cannot be removed at the start
// (here a directory that holds a file) refuses the run before its batch is
// written: it is never taken for this run's listing.
TEST_F(RunClientBatch, WorkFileThatCannotBeRemovedRefusesTheRunBeforeItsBatch) {
  testsupport::makeDirectories(path("run.$$$/below"));
  ClientBatchResult run = runClientBatch(batch(), out, err);
  EXPECT_EQ(run.end, ClientBatchEnd::NotStarted);
  EXPECT_EQ(out.str(), "\nNot started\n");
  EXPECT_EQ(err.str().rfind("\nERROR run.$$$ is there and cannot be removed: ", 0), 0u) << err.str();
  EXPECT_NE(err.str().find("; the client batch is not run\n"), std::string::npos) << err.str();
  EXPECT_FALSE(testsupport::pathExists(path("run.bat")));
  EXPECT_TRUE(sleeps.empty());
  EXPECT_EQ(clientLog(), "");
  EXPECT_TRUE(testsupport::pathExists(path("run.$$$/below")));
}

// A work file the batch's run left that is not a regular file of the
// running user's is never read: a link (to a listing planted elsewhere), a
// FIFO (never waited on), a directory, another user's file. The run ends
// with one line that names it, and what is there stays.
struct NotMadeCase {
  const char* name;
  const char* command;   // the shell text that leaves it (in single quotes, "$$" is no process number)
  bool otherUser = false;
};

class WorkFileNotTheUsers : public RunClientBatch, public ::testing::WithParamInterface<NotMadeCase> {};

TEST_P(WorkFileNotTheUsers, IsNotRead) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/bin/sh as the client");
  testsupport::ScopedEnvironment client(platform::kClientSetting, "/bin/sh");
  ClientBatchResult run = runClientBatch(batch(std::string("ss -c \"") + GetParam().command + "\""), out, err);
  const std::optional<platform::FileInfo> left = platform::pathInfo(path("run.$$$"));
  ASSERT_TRUE(left);
  if (GetParam().otherUser && left->ownedByRunningUser) GTEST_SKIP() << "needs the right to give a file away";
  EXPECT_EQ(run.end, ClientBatchEnd::NotStarted);
  EXPECT_FALSE(run.workFile.isOpen());
  EXPECT_EQ(out.str(), "\nGenerating run.bat\nExecuting it\nWaiting for Vault*\nNot started\n");
  EXPECT_EQ(err.str(), "\nERROR The work file run.$$$ is not a regular file of this user's; it is not read\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, WorkFileNotTheUsers,
    ::testing::Values(NotMadeCase{"ALink", "printf planted > elsewhere.txt; ln -s elsewhere.txt 'run.$$$'"},
                      NotMadeCase{"AFifo", "mkfifo 'run.$$$'"}, NotMadeCase{"ADirectory", "mkdir 'run.$$$'"},
                      NotMadeCase{"AnotherUsersFile", "printf planted > 'run.$$$'; chown 65534 'run.$$$' 2>/dev/null",
                                  true}),
    [](const ::testing::TestParamInfo<NotMadeCase>& info) { return std::string(info.param.name); });

// Each way a run with a password batch ends: the batch is owner-only while
// it exists, and neither it nor its temporary outlives the guard.
enum class PasswordEnd { Opened, NotStarted, NotWritten, LeftEarly };

class PasswordBatchEnds : public RunClientBatch, public ::testing::WithParamInterface<PasswordEnd> {};

TEST_P(PasswordBatchEnds, BatchIsOwnerOnlyAndGoneAfterwards) {
  const PasswordEnd end = GetParam();
  std::optional<testsupport::ScopedEnvironment> noClient;
  if (end == PasswordEnd::NotStarted) noClient.emplace(platform::kClientSetting, "");
  // A file under the first temporary name, readable by all: the new batch
  // is written under a name of its own and never inherits its rights.
  testsupport::writeFile(path("run.bat.tmp"), "left over");
  ClientBatch b = batch("ss dir \"$/A\" -r -Yjdoe,secret -orun.$$$");
  if (end == PasswordEnd::NotWritten) testsupport::makeDirectories(path("run.bat/below"));
  {
    PasswordBatch secret(path("run.bat"));
    ClientBatchResult run = runClientBatch(b, out, err, &secret);
    switch (end) {
      case PasswordEnd::Opened:
        ASSERT_EQ(run.end, ClientBatchEnd::WorkFileOpened);
        ASSERT_EQ(batchAtSleep.size(), 1u);
        EXPECT_TRUE(batchAtSleep[0].exists);
        if (kOwnerOnlyFiles) { EXPECT_FALSE(batchAtSleep[0].readableByAll); }
        EXPECT_EQ(batchAtSleep[0].text, b.text);
        break;
      case PasswordEnd::NotStarted:
        EXPECT_EQ(run.end, ClientBatchEnd::NotStarted);
        ASSERT_TRUE(platform::pathInfo(path("run.bat")));
        if (kOwnerOnlyFiles) { EXPECT_FALSE(platform::pathInfo(path("run.bat"))->readableByAll); }
        break;
      case PasswordEnd::NotWritten:
        EXPECT_EQ(run.end, ClientBatchEnd::NotWritten);
        break;
      case PasswordEnd::LeftEarly:
        // The program ends after the batch was written and read, for a
        // reason of its own (the listing refused, say).
        ASSERT_EQ(run.end, ClientBatchEnd::WorkFileOpened);
        EXPECT_TRUE(testsupport::pathExists(path("run.bat")));
        break;
    }
  }
  EXPECT_EQ(testsupport::readFile(path("run.bat.tmp")), "left over");
  // The temporary the run wrote under another name is gone.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    const std::string name = entry.path().filename().string();
    const bool temporary = name.size() > 4 && name.substr(name.size() - 4) == ".tmp";
    EXPECT_FALSE(temporary && name != "run.bat.tmp") << name;
  }
  if (end == PasswordEnd::NotWritten) {
    // A directory in the batch's place is not the guard's to remove.
    EXPECT_TRUE(testsupport::pathExists(path("run.bat/below")));
  } else {
    EXPECT_FALSE(testsupport::pathExists(path("run.bat")));
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, PasswordBatchEnds,
                         ::testing::Values(PasswordEnd::Opened, PasswordEnd::NotStarted, PasswordEnd::NotWritten,
                                           PasswordEnd::LeftEarly),
                         [](const ::testing::TestParamInfo<PasswordEnd>& info) {
                           switch (info.param) {
                             case PasswordEnd::Opened: return std::string("WorkFileOpened");
                             case PasswordEnd::NotStarted: return std::string("NotStarted");
                             case PasswordEnd::NotWritten: return std::string("NotWritten");
                             case PasswordEnd::LeftEarly: return std::string("ProgramEndsEarly");
                           }
                           return std::string();
                         });

TEST_F(RunClientBatch, KeptPasswordBatchStaysOnceInPlace) {
  // A batch for the administrator that holds a password (lockedlist's
  // unco.bat) stays once written; only its temporary goes.
  {
    PasswordBatch secret(path("unco.bat"), PasswordBatch::End::HandedOver);
    platform::ReportWriter writer;
    ASSERT_TRUE(writer.open("unco.bat", batchAccess(&secret)));
    ASSERT_TRUE(writer.write("ss undocheckout \"$/A/x.c\" -Yjdoe,secret\n"));
    ASSERT_TRUE(writer.commit());
  }
  ASSERT_TRUE(platform::pathInfo(path("unco.bat")));
  if (kOwnerOnlyFiles) { EXPECT_FALSE(platform::pathInfo(path("unco.bat"))->readableByAll); }
  EXPECT_FALSE(testsupport::pathExists(path("unco.bat.tmp")));
}

// Once the batch is in place its temporary name is free again: a file made
// there afterwards (by the client, the user) is not the batch's: the guard's
// end leaves it and takes only the batch.
TEST_F(RunClientBatch, FileMadeLaterUnderTheTemporaryNameOutlivesTheGuard) {
  {
    PasswordBatch secret(path("run.bat"));
    ClientBatchResult run = runClientBatch(batch("ss dir \"$/A\" -r -Yjdoe,secret -orun.$$$"), out, err, &secret);
    ASSERT_EQ(run.end, ClientBatchEnd::WorkFileOpened);
    ASSERT_FALSE(testsupport::pathExists(path("run.bat.tmp")));
    testsupport::writeFile(path("run.bat.tmp"), "made afterwards");
  }
  EXPECT_EQ(testsupport::readFile(path("run.bat.tmp")), "made afterwards");
  EXPECT_FALSE(testsupport::pathExists(path("run.bat")));
}

}  // namespace
}  // namespace clientbatch

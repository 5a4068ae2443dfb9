#include "clientreports/accessscan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "clientreports/tests/clientreports_testing.h"
#include "platform/batch.h"
#include "platform/error.h"
#include "platform/path.h"
#include "platform/socket.h"
#include "platform/system.h"

namespace clientreports {
namespace {

using testing::ClientTest;
using testing::crlf;

const char kRightsTree[] = R"(project $/P
file $/P/a.c
project $/P/Empty1
project $/P/Secret
project $/P/Secret/Inner
file $/P/Secret/Inner/i.c
project $/P/Open
)";

const char kHistoryBatch[] =
    "ss history \"$/P/Empty1\" -I- -V0 -Ybob,tulips -oaccessscan.$$2\r\n"
    "ss history \"$/P/Secret\" -I- -V0 -Ybob,tulips -oaccessscan.$$2\r\n"
    "ss history \"$/P/Open\" -I- -V0 -Ybob,tulips -oaccessscan.$$2\r\n";

const char kConsoleHead[] =
    "\n Pass 1 : Generating accessscan.bat\n Pass 1 : Executing ss dir \"$/P\" -I- -r -oaccessscan.$$1"
    "\n Pass 2 : Waiting for Vault.\n Pass 3 : Generating accessscan.bat"
    "\n Pass 3 : Executing access rights scan accessscan.bat\n Pass 4 : Waiting for Vault.."
    "\n Pass 5 : Writing output file accessscan.txt\n\n";

class Accessscan : public ClientTest {
 protected:
  Accessscan() : clock_(1074160800, testsupport::localTimeOf(2004, 1, 15, 10, 0, 0, 4)) {
    writeDatabase(kRightsTree);
    writeListing("refused.txt", "bob $/P/Secret\nbob $/p/empty1\nalice $/P/Open\n");
    // The batch as each wait finds it: written, and readable by its owner only.
    onSleep = [this](int) {
      const std::string bat = inWork("accessscan.bat");
      if (!testsupport::pathExists(bat)) return;
      batches.push_back(testsupport::readFile(bat));
      modes.push_back(std::filesystem::status(bat).permissions() & std::filesystem::perms::all);
    };
  }
  testsupport::RunResult accessscan(const std::vector<std::string>& args) {
    return run(kAccessscanProgram, args);
  }
  std::string report() { return testsupport::readFile(inWork("accessscan.txt")); }
  void expectRunFilesGone() {
    for (const char* name : {"accessscan.bat", "accessscan.bat.tmp", "accessscan.$$1", "accessscan.$$2"})
      EXPECT_FALSE(testsupport::pathExists(inWork(name))) << name;
  }

  std::vector<std::string> batches;
  std::vector<std::filesystem::perms> modes;

 private:
  testsupport::ScopedClock clock_;
};

TEST_F(Accessscan, ProjectsWithoutAccess) {
  testsupport::RunResult r = accessscan({"$/P", "-Ybob,tulips"});
  EXPECT_EQ(r.exitCode, kAccessscanWritten) << r.out << r.err;
  const std::string lines = "       0  $/P/Empty1\n       0  $/P/Secret\n";
  const std::string summary = "\n bob does not have access rights to 2 out of 5 projects in the $/P tree\n";
  EXPECT_EQ(r.out, kConsoleHead + lines + summary + "\n See accessscan.txt for details..\n");
  EXPECT_EQ(report(), crlf(" Analysis of Vault Project Rights            Thu Jan 15 10:00:00 2004\n\n"
                           " Projects to which bob does NOT have access rights in $/P\n\n   File   Project\n  Count \n\n" +
                           lines + summary));
  EXPECT_EQ(r.err, "");
  // One turn of the first wait; two of the second, whose work file must
  // show the same size at two opens in a row.
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0], "ss dir \"$/P\" -I- -r -oaccessscan.$$1");
  EXPECT_EQ(batches[1], kHistoryBatch);
  EXPECT_EQ(batches[2], kHistoryBatch);
  // Owner-only modes are POSIX only; Windows shows a writable file as all rights.
  if (testsupport::kPosix) {
    for (auto mode : modes) EXPECT_EQ(mode, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  EXPECT_EQ(sleeps, std::vector<std::uint32_t>(3, 5000));
  EXPECT_EQ(clientLog(),
            "[dir] [$/P] [-I-] [-r] [-oaccessscan.$$1]\r\n"
            "[history] [$/P/Empty1] [-I-] [-V0] [-Ybob,tulips] [-oaccessscan.$$2]\r\n"
            "[history] [$/P/Secret] [-I-] [-V0] [-Ybob,tulips] [-oaccessscan.$$2]\r\n"
            "[history] [$/P/Open] [-I-] [-V0] [-Ybob,tulips] [-oaccessscan.$$2]\r\n");
  expectRunFilesGone();
}

TEST_F(Accessscan, ProjectsWithAccess) {
  for (const char* option : {"-RY", "-Ry", "xxy"}) {
    testsupport::RunResult r = accessscan({"$/P", "-Ybob,tulips", option});
    EXPECT_EQ(r.exitCode, kAccessscanWritten);
    const std::string lines = "       1  $/P\n       1  $/P/Secret/Inner\n       0  $/P/Open\n";
    EXPECT_EQ(report(), crlf(" Analysis of Vault Project Rights            Thu Jan 15 10:00:00 2004\n\n"
                             " Projects to which bob has access rights in $/P\n\n   File   Project\n  Count \n\n" +
                             lines + "\n bob has access rights to 3 out of 5 projects in the $/P tree\n"))
        << option;
  }
  EXPECT_EQ(accessscan({"$/P", "-Ybob,tulips", "-RN"}).exitCode, kAccessscanWritten);
  EXPECT_NE(report().find("does NOT have"), std::string::npos);
}

TEST_F(Accessscan, EveryProjectWithFilesRunsNoHistoryAndWaitsForNothing) {
  testsupport::RunResult r = accessscan({"$/P/Secret/Inner", "-Ybob,tulips"});
  EXPECT_EQ(r.exitCode, kAccessscanWritten);
  EXPECT_NE(r.out.find("\n Pass 3 : Every project holds files: no access rights scan needed\n Pass 5"),
            std::string::npos)
      << r.out;
  EXPECT_NE(report().find(crlf("\n bob does not have access rights to 0 out of 1 projects in the $/P/Secret/Inner tree\n")),
            std::string::npos)
      << report();
  EXPECT_EQ(sleeps.size(), 1u);
  expectRunFilesGone();
}

TEST_F(Accessscan, EmptyHistoryListingEndsTheWaitAtOnceAndRefusesNothing) {
  writeListing("history.txt", "");
  testsupport::RunResult r = accessscan({"$/P", "-Ybob,tulips"});
  EXPECT_EQ(r.exitCode, kAccessscanWritten);
  EXPECT_NE(r.out.find("\n Pass 4 : Waiting for Vault.\n"), std::string::npos);
  EXPECT_NE(report().find("to 0 out of 5 projects"), std::string::npos);
}

TEST_F(Accessscan, HistoryLineWithMoreThanThePathRefusesNothing) {
  writeListing("history.txt", "$/P/Open is fine\r\nno dollar here\r\n");
  EXPECT_EQ(accessscan({"$/P", "-Ybob,tulips"}).exitCode, kAccessscanWritten);
  EXPECT_NE(report().find("to 0 out of 5 projects"), std::string::npos);
}

// A listing that ends the run with an error: the run's code, its last
// console line (from the pass's error mark on), and no report or batch left.
struct ErrorEnd {
  const char* name;
  const char* listing;         // the client's listing file that is replaced
  std::string contents;
  int exitCode;
  const char* mark;            // where the last console line starts
  std::string lastLine;
};

class AccessscanErrorEnd : public Accessscan, public ::testing::WithParamInterface<ErrorEnd> {};

TEST_P(AccessscanErrorEnd, EndsWithItsCodeAndLineAndRemovesTheBatch) {
  const ErrorEnd& c = GetParam();
  writeListing(c.listing, c.contents);
  testsupport::RunResult r = accessscan({"$/P", "-Ybob,tulips"});
  EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
  const std::size_t at = r.out.rfind(c.mark);
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(at), c.lastLine);
  EXPECT_FALSE(testsupport::pathExists(inWork("accessscan.txt")));
  EXPECT_FALSE(testsupport::pathExists(inWork("accessscan.bat")));
}

INSTANTIATE_TEST_SUITE_P(
    Table, AccessscanErrorEnd,
    ::testing::Values(
        ErrorEnd{"HistoryLineWithoutLineEnd", "history.txt", "denied: $/P/Open", kAccessscanHistoryUnended,
                 "\n Pass 4 ERROR",
                 "\n Pass 4 ERROR : Project Path [$/P/Opendenied: $/P/Opendenied: $/P/Open] not terminated with CR"},
        ErrorEnd{"DirectoryWithoutColon", "dir.txt", "$/P:\r\n$/P/Broken\r\n", kAccessscanNoColon, "\n Pass 2 ERROR",
                 "\n Pass 2 ERROR : Project Path [$/P/Broken\n] not terminated with colon"},
        ErrorEnd{"ListedPathThatABatchLineCannotCarryIsNamed", "dir.txt", "$/P:\r\na.c\r\n$/P/A\rB:\r\n",
                 kAccessscanHistoryBatchNotWritten, "\n Pass 3 ERROR",
                 "\n Pass 3 ERROR : Project Path [$/P/A?B] of the listing holds a double quote, CR, LF or NUL, "
                 "which a command line cannot carry"}),
    [](const ::testing::TestParamInfo<ErrorEnd>& info) { return std::string(info.param.name); });

TEST_F(Accessscan, ReportThatCannotBeCreatedIsNotPointedTo) {
  testsupport::makeDirectories(inWork("accessscan.txt/below"));
  testsupport::RunResult r = accessscan({"$/P", "-Ybob,tulips"});
  EXPECT_EQ(r.exitCode, kAccessscanReportNotWritten);
  EXPECT_EQ(r.out.find("See accessscan.txt"), std::string::npos) << r.out;
  EXPECT_FALSE(testsupport::pathExists(inWork("accessscan.bat")));
}

TEST_F(Accessscan, ListedPathEndingInABackslashReachesTheClientWhole) {
  writeListing("dir.txt", "$/P:\r\na.c\r\n$/P/Back\\:\r\n");
  testsupport::RunResult r = accessscan({"$/P", "-Ybob,tulips"});
  EXPECT_EQ(r.exitCode, kAccessscanWritten) << r.out << r.err;
  EXPECT_EQ(batches.at(1), "ss history \"$/P/Back\\\\\" -I- -V0 -Ybob,tulips -oaccessscan.$$2\r\n");
  EXPECT_NE(clientLog().find("[history] [$/P/Back\\] [-I-] [-V0] [-Ybob,tulips]"), std::string::npos) << clientLog();
}

TEST_F(Accessscan, HostileUserTextReachesTheClientAsText) {
  // The "%" is doubled in the batch: the command interpreter would drop a lone one.
  const std::string user = "-Ybob,pa%ss$(touch${IFS}pwned)`id`;$$";
  testsupport::RunResult r = accessscan({"$/P", user});
  EXPECT_EQ(r.exitCode, kAccessscanWritten) << r.out << r.err;
  EXPECT_NE(batches.at(1).find("-Ybob,pa%%ss$(touch${IFS}pwned)`id`;$$ -oaccessscan.$$2\r\n"), std::string::npos)
      << batches.at(1);
  EXPECT_NE(clientLog().find("[-Y" + user.substr(2) + "]"), std::string::npos);
  EXPECT_FALSE(testsupport::pathExists(inWork("pwned")));
}

struct RefusedText {
  const char* name;
  std::vector<std::string> args;
  std::string console;
};

class AccessscanRefusedText : public Accessscan, public ::testing::WithParamInterface<RefusedText> {};

TEST_P(AccessscanRefusedText, NothingWrittenOrStartedAndThePasswordNotShown) {
  testsupport::RunResult r = accessscan(GetParam().args);
  EXPECT_EQ(r.exitCode, kAccessscanUsage);
  EXPECT_EQ(r.out, GetParam().console);
  EXPECT_FALSE(testsupport::pathExists(inWork("accessscan.bat")));
  EXPECT_EQ(clientLog(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, AccessscanRefusedText,
    ::testing::Values(
        RefusedText{"QuoteInThePassword", {"$/P", "-Ybob,tu\"lips"},
                    "\nERROR Userlogon and Password hold a blank, a double quote, & | < > ^, CR, LF or NUL, which "
                    "a command line cannot carry unquoted"},
        RefusedText{"LineEndInThePassword", {"$/P", "-Ybob,tu\r\nss cp $/"},
                    "\nERROR Userlogon and Password hold a blank, a double quote, & | < > ^, CR, LF or NUL, which "
                    "a command line cannot carry unquoted"},
        RefusedText{"AmpersandInThePassword", {"$/P", "-Ybob,tu&del x"},
                    "\nERROR Userlogon and Password hold a blank, a double quote, & | < > ^, CR, LF or NUL, which "
                    "a command line cannot carry unquoted"},
        RefusedText{"BlankInThePassword", {"$/P", "-Ybob,tu lips"},
                    "\nERROR Userlogon and Password hold a blank, a double quote, & | < > ^, CR, LF or NUL, which "
                    "a command line cannot carry unquoted"},
        RefusedText{"QuoteInThePath", {"$/P\" & x", "-Ybob,tulips"},
                    "\nERROR Vault Project path [$/P\" & x] holds a double quote, CR, LF or NUL, which a command line "
                    "cannot carry"},
        RefusedText{"NulInThePath", {std::string("$/P\0x", 5), "-Ybob,tulips"},
                    "\nERROR Vault Project path [$/P?x] holds a double quote, CR, LF or NUL, which a command line "
                    "cannot carry"}),
    [](const ::testing::TestParamInfo<RefusedText>& info) { return std::string(info.param.name); });

// The built program.
const char kUsage[] =
    "\n accessscan V1.5 syntax:\n accessscan $/VaultProjectPath -YUserlogon,Password -R{Y or N}\n"
    "\n          {$/VaultProjectPath}  Use forward slashes"
    "\n default  -RN List projects for which user does not have access rights"
    "\n          -RY List projects for which user has access rights\n"
    "\n Examples:"
    "\n complete tree :  accessscan $/ -YDemouser,tulips"
    "\n sub tree      :  accessscan \"$/Project One\" -Ydemouser,tulips -RY\n";

struct ExitCase {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  std::string console;
};

class AccessscanProgram : public testsupport::TempDirTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(AccessscanProgram, ExitCodeAndConsole) {
  testsupport::RunResult r = testsupport::runProgram(testsupport::programPath("accessscan"), GetParam().args, dir_.path());
  EXPECT_EQ(r.exitCode, GetParam().exitCode);
  EXPECT_EQ(r.out, testsupport::consoleLines(GetParam().console));
}

INSTANTIATE_TEST_SUITE_P(
    Table, AccessscanProgram,
    ::testing::Values(
        ExitCase{"NoArguments", {}, 253, kUsage},
        ExitCase{"FourArguments", {"$/", "-Ya,b", "-RY", "x"}, 253, kUsage},
        ExitCase{"NoCommaComesBeforeThePath",
                 {"P", "-Ybob"}, 255, std::string("\nERROR Userlogon and Password must be separated by a comma") + kUsage},
        ExitCase{"NoUserText", {"$/P"}, 255, std::string("\nERROR Userlogon and Password must be separated by a comma") + kUsage},
        ExitCase{"PathWithoutDollar", {"P", "-Ybob,x"}, 254, std::string("\nERROR Vault Project path must begin with a $") + kUsage}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

// Real signals: the program is ended by each signal that can run code while
// it waits, the real-time ones included, and the batch (which would hold the
// password) goes with it; the program still ends as that signal ends it.
class AccessscanSignal : public ::testing::TestWithParam<const char*> {};

TEST_P(AccessscanSignal, EndedWhileWaitingRemovesTheBatch) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/bin/sh and signals");
  testsupport::TempDir dir;
  const testsupport::StoppedRun run = testsupport::stopBySignal(
      testsupport::programPath("accessscan"), {"$/P", "-Ybob,tulips"}, dir.path(),
      {std::string(platform::kClientSetting) + "=" + testsupport::programPath("ssdouble"), "VAULT_SS_DOUBLE_SILENT=1"},
      "accessscan.bat", GetParam());
  EXPECT_EQ(run.endedBy, GetParam());
  EXPECT_EQ(run.left, std::vector<std::string>{});
}

// Every signal whose default ends a program, but SIGPIPE and SIGXFSZ, which
// the programs ignore (a write they would answer fails as a write instead).
INSTANTIATE_TEST_SUITE_P(Table, AccessscanSignal,
                         ::testing::Values("TERM", "INT", "HUP", "QUIT", "USR1", "USR2", "ALRM", "ABRT", "VTALRM",
                                           "PROF", "IO", "PWR", "XCPU", "SYS", "TRAP", "RTMIN", "RTMIN+5",
                                           "RTMAX"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '+') c = '_';
                           return name;
                         });

// The built program as an administrator runs it: a project path and a
// password holding "\xE9" (the ANSI code page's e acute) reach the client
// byte for byte through both batches. On Windows the command interpreter
// reads each batch in the code page the program wrote it in. The tree
// listing is given as it is, so that a name changed on its way shows in the
// client's log rather than as a wait without end.
TEST_F(Accessscan, BuiltProgramCarriesNonAsciiTextToTheClient) {
  writeListing("dir.txt", "$/Caf\xE9:\r\n$Th\xE9\r\na.c\r\n\r\n$/Caf\xE9/Th\xE9:\r\nNo items found under $/Caf\xE9/Th\xE9\r\n\r\n"
                          "2 item(s)\r\n");
  const std::string user = "-Yb\xE9" "b\xE9,tul\xE9pes";
  testsupport::RunResult r = testsupport::runProgram(testsupport::programPath("accessscan"), {"$/Caf\xE9", user}, work());
  EXPECT_EQ(r.exitCode, kAccessscanWritten) << r.out << r.err;
  EXPECT_EQ(clientLog(),
            "[dir] [$/Caf\xE9] [-I-] [-r] [-oaccessscan.$$1]\r\n"
            "[history] [$/Caf\xE9/Th\xE9] [-I-] [-V0] [" + user + "] [-oaccessscan.$$2]\r\n");
}

// A Windows program ended from outside (the task manager's End task,
// taskkill /F) while its client runs takes its batch with it: the batch
// cannot hold the directory's lock after the program, so it must not run on
// beside the next run. The client, holding on the test's connection, is
// gone at once, and the next run in the directory runs its own batch to its
// end. (On POSIX the batch runs on and holds the lock: RunsOnWhenTheProgramHasEnded.)
TEST_F(Accessscan, EndedHardTakesItsBatchWithIt) {
  if (testsupport::kPosix) GTEST_SKIP() << "on POSIX a batch runs on after its program, holding the lock";
  // Under a name of its own, so that ending it by its name ends no other program.
  const std::string name = "accessscan-" + std::filesystem::path(dir_.path()).filename().string() + ".exe";
  std::filesystem::copy_file(testsupport::programPath("accessscan"), path(name));
  platform::Listener listener = platform::Listener::onLoopback();
  ASSERT_TRUE(listener.isOpen());
  testsupport::RunResult ended;
  std::thread first([&] {
    ended = testsupport::runProgram(path(name), {"$/P", "-Ybob,tulips"}, work(),
                                    {"VAULT_SS_DOUBLE_HOLD=" + std::to_string(listener.port())});
  });
  platform::Socket held = listener.accept(60000);
  const std::string system = platform::joinPath(platform::environmentValue("SystemRoot"), "System32");
  testsupport::RunResult killed =
      testsupport::runProgram(platform::joinPath(system, "taskkill.exe"), {"/F", "/IM", name}, dir_.path());
  first.join();
  ASSERT_TRUE(held.isOpen());
  EXPECT_EQ(killed.exitCode, 0) << killed.out << killed.err;
  // (Ended from outside, its exit code is what the ending chose.)
  EXPECT_EQ(ended.out.find("See accessscan.txt"), std::string::npos) << ended.out;
  // The client would hold for a minute without a word from the test; the
  // test waits half of it.
  char byte = 0;
  const std::int64_t got = held.receive(&byte, 1, 30000);
  ASSERT_TRUE(got == 0 || (got < 0 && platform::lastErrorKind() != platform::err::timedOut))
      << "the client still runs";
  testsupport::RunResult next = testsupport::runProgram(testsupport::programPath("accessscan"), {"$/P", "-Ybob,tulips"}, work());
  EXPECT_EQ(next.exitCode, kAccessscanWritten) << next.out << next.err;
  EXPECT_NE(report().find("bob does not have access rights to 2 out of 5 projects"), std::string::npos) << report();
}

// A FIFO under the report's name is not removed at the start as an earlier
// report is: the report's open refuses it, and it stays.
TEST_F(Accessscan, ReportNameThatIsAFifoIsRefusedAndKept) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("FIFOs");
  ASSERT_EQ(testsupport::runProgram("/usr/bin/mkfifo", {inWork("accessscan.txt")}, work()).exitCode, 0);
  testsupport::RunResult r = accessscan({"$/P", "-Ybob,tulips"});
  EXPECT_EQ(r.exitCode, kAccessscanReportNotWritten);
  EXPECT_NE(r.out.find("\n Pass 5 ERROR : Unable to open output file accessscan.txt"), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::is_fifo(inWork("accessscan.txt")));
}

}  // namespace
}  // namespace clientreports

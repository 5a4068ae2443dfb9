// scratchcheck: whole runs on server trees made by the fixture writer,
// compared with expected reports and console texts, and its failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "journalreports/scratchcheck.h"
#include "platform/error.h"
#include "platform/faults.h"
#include "tools/fixturedb/fixturedb.h"
#include "tools/testsupport/testsupport.h"

namespace {

using namespace journalreports;
using fixturedb::UserFolder;
using testsupport::crlf;
using testsupport::TempDirTest;


std::string expected(const std::string& name) {
  return testsupport::readFile(testsupport::sourcePath("journalreports/tests/expected/" + name));
}
// The expected report of the users tree, with the paths of user folders it
// names in the system's form.
std::string usersReport() { return crlf(testsupport::nativePaths(expected("users.report"), {"longusername"})); }

const std::string kTrailer =
    "\n\n Note : logonid's may be truncated to eight chars."
    "\n Report has been output to scratchcheck.log"
    "\n scratchcheck completed\n";
const std::string kReportTrailer =
    "\n\n\n Note : logonid's may be truncated to eight chars."
    "\n\n Report has been output to scratchcheck.log"
    "\n\n scratchcheck completed\n";

class ScratchcheckRun : public TempDirTest {
 protected:
  // A name under the test's directory, written with "/" and joined in the
  // system's form, as the program shows the paths it joins.
  std::string path(const std::string& name) const { return TempDirTest::path(testsupport::nativePath(name)); }
  void SetUp() override { testsupport::makeDirectories(path("run")); }
  // The users tree of the expected files.
  void makeUsersTree() {
    fixturedb::ServerTree tree;
    tree.users = {fixturedb::UserFields{"admin"}, fixturedb::UserFields{"jdoe"}};
    tree.folders = {
        UserFolder{"admin", "[admin]\r\nTemp_Path = c:\\temp\r\n"},
        UserFolder{"administrator", std::nullopt},
        UserFolder{"Admin", "TEMP_PATH = c:\\temp\r\n"},
        UserFolder{"averyverylongfoldername", "Temp_Path=x\r\n"},
        UserFolder{"eightchr", "[ss]\r\nEditor = notepad\r\n"},
        UserFolder{"jdoe", "[Jdoe]\r\nUser = JDOESMITH\r\nTemp_Path = \r\n"},
        UserFolder{"jdoe2", "Name = JDOE2\r\n"},
        UserFolder{"longusername", std::nullopt},
        UserFolder{"sevench", ""},
        UserFolder{"tmpfirst", "Temp_Path = d:\\tmp\r\nUser TMPFIRSTLY\r\n"},
        UserFolder{".hidden", "nothing\r\n"},
    };
    // "admin" and "Admin" can only be two folders where names keep their
    // case; elsewhere "Admin" alone stands, and "admin" (passed over like
    // every folder whose name starts with it) adds nothing to the report.
    if (!testsupport::kPosix) std::erase_if(tree.folders, [](const UserFolder& f) { return f.name == "admin"; });
    fixturedb::writeServerTree(tree, path("server"));
    testsupport::writeFile(path("server/users/notes.txt"), "a file, not a folder\n");
  }
  int run(const std::vector<std::string>& args) {
    const testsupport::RunResult result = testsupport::runInProcess(kScratchcheckProgram, args, path("run"));
    out_.str(result.out);
    err_.str(result.err);
    return result.exitCode;
  }
  std::string report() { return testsupport::readFile(path("run/scratchcheck.log")); }
  bool reportExists() { return testsupport::pathExists(path("run/scratchcheck.log")); }
  std::ostringstream out_, err_;
};

TEST_F(ScratchcheckRun, UsersTreeReportAndConsoleWhole) {
  makeUsersTree();
  EXPECT_EQ(run({path("server")}), kScratchcheckDone);
  EXPECT_EQ(out_.str(), expected("users.console"));
  EXPECT_EQ(report(), usersReport());
  EXPECT_FALSE(testsupport::pathExists(path("run/scratchcheck.log.tmp")));
  EXPECT_EQ(err_.str(), "");
}

TEST_F(ScratchcheckRun, BuiltProgramGivesTheSameRunAndItsUsage) {
  makeUsersTree();
  testsupport::RunResult result =
      testsupport::runProgram(testsupport::programPath("scratchcheck"), {path("server"), "ignored"}, path("run"));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, testsupport::consoleLines(expected("users.console")));
  EXPECT_EQ(report(), usersReport());

  result = testsupport::runProgram(testsupport::programPath("scratchcheck"), {}, path("run"));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, testsupport::consoleLines("\n scratchcheck V1.2 syntax:"
                                                 "\n scratchcheck <PathToVaultServerApplicationDirectory>"
                                                 "\n\n Example:"
                                                 "\n scratchcheck \"c:\\Program Files\\Vault\"\n"));
}

TEST_F(ScratchcheckRun, MissingUmDatEndsBeforeAnyReport) {
  fixturedb::ServerTree tree;
  tree.omitUserFile = true;
  tree.folders = {UserFolder{"jdoe", ""}};
  fixturedb::writeServerTree(tree, path("server"));
  EXPECT_EQ(run({path("server")}), kScratchcheckFailed);
  EXPECT_EQ(out_.str(), "\n ERROR : Unable to open " + path("server/data/um.dat"));
  EXPECT_FALSE(reportExists());

  testsupport::RunResult result =
      testsupport::runProgram(testsupport::programPath("scratchcheck"), {path("server")}, path("run"));
  // POSIX keeps only the low eight bits of the code; Windows shows it whole.
  EXPECT_EQ(result.exitCode, testsupport::kPosix ? 255 : -1);
}

// A FIFO in place of um.dat or of a user's ss.ini is not waited on: the
// first ends the run like a missing um.dat, the second is a folder without a
// readable ss.ini.
TEST_F(ScratchcheckRun, AFifoInPlaceOfAFileIsNeverWaitedOn) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("FIFOs");
  fixturedb::ServerTree tree;
  tree.users = {fixturedb::UserFields{"jdoe"}};
  tree.folders = {UserFolder{"piped", std::nullopt}};
  fixturedb::writeServerTree(tree, path("server"));
  auto mkfifo = [&](const std::string& file) {
    return testsupport::runProgram("/usr/bin/mkfifo", {path(file)}, path("run")).exitCode == 0;
  };
  if (!mkfifo("server/users/piped/ss.ini")) GTEST_SKIP() << "no mkfifo";
  EXPECT_EQ(run({path("server")}), kScratchcheckDone);
  EXPECT_EQ(out_.str(), "\n " + kTrailer);
  EXPECT_EQ(report(), crlf("\n ERROR - Open failed. File piped/ss.ini" + kReportTrailer));

  std::filesystem::remove(path("server/data/um.dat"));
  ASSERT_TRUE(mkfifo("server/data/um.dat"));
  EXPECT_EQ(run({path("server")}), kScratchcheckFailed);
  EXPECT_EQ(out_.str(), "\n ERROR : Unable to open " + path("server/data/um.dat"));
}

TEST_F(ScratchcheckRun, UsersDirectoryThatCannotBeEnteredIsNotWalked) {
  fixturedb::ServerTree tree;
  tree.users = {fixturedb::UserFields{"jdoe"}};
  fixturedb::writeServerTree(tree, path("server"));
  std::filesystem::remove(path("server/users"));
  // Folders of the launch directory are never taken for users.
  testsupport::makeDirectories(path("run/stranger"));
  EXPECT_EQ(run({path("server")}), kScratchcheckFailed);
  EXPECT_EQ(out_.str(), "Unable to set current working directory to [" + path("server/users") + "]" + kTrailer);
  EXPECT_EQ(report(), crlf(kReportTrailer));
}

// A users directory that can be entered but not listed hides every user:
// the run says so and fails as for one that cannot be entered, never an
// all-clear without users. Here no descriptor is free for the listing.
TEST_F(ScratchcheckRun, UsersDirectoryThatCannotBeListedIsNoAllClear) {
  fixturedb::ServerTree tree;
  tree.users = {fixturedb::UserFields{"jdoe"}};
  tree.folders = {UserFolder{"jdoe", ""}};
  fixturedb::writeServerTree(tree, path("server"));
  platform::ScopedFault noDescriptor(
      testsupport::failEvery(platform::SysOp::DirectoryOpen, platform::err::tooManyOpenFiles));
  EXPECT_EQ(run({path("server")}), kScratchcheckFailed);
  EXPECT_EQ(out_.str(), "Unable to list directory [" + path("server/users") + "]" + kTrailer);
  EXPECT_EQ(report(), crlf(kReportTrailer));
}

// The same with real permissions: a users directory of mode 0311 or 0111
// (entered, never read). Root reads any directory, so the test skips there
// and runs as an unprivileged user instead.
TEST_F(ScratchcheckRun, UsersDirectoryThatCannotBeReadIsNoAllClear) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("permissions");
  fixturedb::ServerTree tree;
  tree.users = {fixturedb::UserFields{"jdoe"}};
  tree.folders = {UserFolder{"jdoe", ""}};
  fixturedb::writeServerTree(tree, path("server"));
  namespace fs = std::filesystem;
  for (fs::perms mode : {fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                         fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec}) {
    fs::permissions(path("server/users"), mode);
    std::error_code ec;
    fs::directory_iterator probe(path("server/users"), ec);
    if (!ec) {
      fs::permissions(path("server/users"), fs::perms::owner_all);
      GTEST_SKIP() << "running with rights that read any directory";
    }
    EXPECT_EQ(run({path("server")}), kScratchcheckFailed);
    EXPECT_EQ(out_.str(), "Unable to list directory [" + path("server/users") + "]" + kTrailer);
    EXPECT_EQ(report(), crlf(kReportTrailer));
  }
  fs::permissions(path("server/users"), fs::perms::owner_all);
}

TEST_F(ScratchcheckRun, DirectoryNamesInOtherCaseAreFound) {
  fixturedb::ServerTree tree;
  tree.users = {fixturedb::UserFields{"jdoe"}};
  tree.folders = {UserFolder{"jdoe", "Temp_Path=c:\\t\r\n"}};
  fixturedb::writeServerTree(tree, path("server"));
  std::filesystem::rename(path("server/data"), path("server/DATA"));
  std::filesystem::rename(path("server/DATA/um.dat"), path("server/DATA/UM.DAT"));
  std::filesystem::rename(path("server/users"), path("server/Users"));
  std::filesystem::rename(path("server/Users/jdoe/ss.ini"), path("server/Users/jdoe/SS.INI"));
  EXPECT_EQ(run({path("server")}), kScratchcheckDone) << out_.str();
  EXPECT_EQ(out_.str(), kTrailer);
  EXPECT_EQ(report(), crlf("\n  jdoe                 <- Good user with a Temp_Path entry." + kReportTrailer));
}

// A user folder that is a link to a directory is visited like a folder; a
// link to a file or to nothing is not a folder.
TEST_F(ScratchcheckRun, BuiltProgramVisitsAUserFolderThatIsALinkToADirectory) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("symbolic links");
  fixturedb::ServerTree tree;
  tree.users = {fixturedb::UserFields{"jdoe"}};
  fixturedb::writeServerTree(tree, path("server"));
  testsupport::makeDirectories(path("server/users"));
  testsupport::makeDirectories(path("elsewhere/jdoe"));
  testsupport::writeFile(path("elsewhere/jdoe/ss.ini"), "Temp_Path=c:\\t\r\n");
  testsupport::writeFile(path("elsewhere/file"), "Temp_Path=c:\\t\r\n");
  std::filesystem::create_directory_symlink(path("elsewhere/jdoe"), path("server/users/jdoe"));
  std::filesystem::create_symlink(path("elsewhere/file"), path("server/users/filelink"));
  std::filesystem::create_symlink(path("elsewhere/none"), path("server/users/dangling"));
  const testsupport::RunResult result =
      testsupport::runProgram(testsupport::programPath("scratchcheck"), {path("server")}, path("run"));
  EXPECT_EQ(result.exitCode, kScratchcheckDone) << result.out;
  EXPECT_EQ(result.out, kTrailer);
  EXPECT_EQ(report(), crlf("\n  jdoe                 <- Good user with a Temp_Path entry." + kReportTrailer));
}

// The report's name taken by a directory: the run goes on, and the trailer
// does not say the report was written.
TEST_F(ScratchcheckRun, ReportNameTakenByADirectoryIsNotSaidToBeWritten) {
  fixturedb::ServerTree tree;
  tree.users = {fixturedb::UserFields{"jdoe"}};
  tree.folders = {UserFolder{"jdoe", ""}};
  fixturedb::writeServerTree(tree, path("server"));
  testsupport::makeDirectories(path("run/scratchcheck.log/below"));
  EXPECT_EQ(run({path("server")}), kScratchcheckFailed);
  EXPECT_EQ(out_.str(), "\n jdoe\n\n Note : logonid's may be truncated to eight chars.\n scratchcheck completed\n"
                        "\n ERROR : Unable to write scratchcheck.log\n");
}

TEST_F(ScratchcheckRun, ReportThatCannotBeCreatedStillListsTheUsers) {
  fixturedb::ServerTree tree;
  tree.users = {fixturedb::UserFields{"jdoe"}};
  tree.folders = {UserFolder{"jdoe", ""}, UserFolder{"nofile", std::nullopt}, UserFolder{"longname", ""}};
  fixturedb::writeServerTree(tree, path("server"));
  platform::ScopedFault refused(testsupport::failOpensOf("scratchcheck.log", platform::err::accessDenied));
  EXPECT_EQ(run({path("server")}), kScratchcheckFailed);
  EXPECT_EQ(out_.str(), "\n jdoe\n  longname             Uss server temp space!\n "
                        "\n\n Note : logonid's may be truncated to eight chars.\n scratchcheck completed\n"
                        "\n ERROR : Unable to write scratchcheck.log\n");
  EXPECT_FALSE(reportExists());
}

TEST_F(ScratchcheckRun, ReportThatCannotBeWrittenLeavesTheEarlierOne) {
  fixturedb::ServerTree tree;
  tree.users = {fixturedb::UserFields{"jdoe"}};
  tree.folders = {UserFolder{"jdoe", ""}};
  fixturedb::writeServerTree(tree, path("server"));
  testsupport::writeFile(path("run/scratchcheck.log"), "earlier report");
  {
    platform::ScopedFault fault(testsupport::writesStallAfter(20));
    EXPECT_EQ(run({path("server")}), kScratchcheckFailed);
  }
  EXPECT_EQ(out_.str(), "\n jdoe" + kTrailer + "\n ERROR : Unable to write scratchcheck.log\n");
  EXPECT_EQ(report(), "earlier report");
  EXPECT_FALSE(testsupport::pathExists(path("run/scratchcheck.log.tmp")));
}

TEST_F(ScratchcheckRun, TwoRunsInOneProcessGiveTheSameOutput) {
  makeUsersTree();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(run({path("server")}), kScratchcheckDone);
    EXPECT_EQ(out_.str(), expected("users.console"));
    EXPECT_EQ(report(), usersReport());
  }
}

TEST_F(ScratchcheckRun, BuiltProgramOnAConsoleThatCannotBeWritten) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/dev/full");
  makeUsersTree();
  testsupport::RunResult result = testsupport::runProgramWithConsole(testsupport::programPath("scratchcheck"),
                                                                     {path("server")}, path("run"), "/dev/full");
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_EQ(result.err, "scratchcheck: ERROR : the console output could not be written\n");
  EXPECT_EQ(report(), usersReport());
}

}  // namespace

// How each client-driven program ends when its client batch gives no
// listing: a client that fails and writes nothing, and a file under the
// work file's name that the start cannot remove. Each ends as for a batch
// that could not be run: its own line and exit code for that, after one line
// on the error console that says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "clientreports/accessscan.h"
#include "clientreports/lockedlist.h"
#include "clientreports/tests/clientreports_testing.h"
#include "clientreports/trashlist.h"
#include "clientreports/treecount.h"
#include "tools/fixturedb/fixturedb.h"

namespace clientreports {
namespace {

using testing::ClientTest;

struct ProgramCase {
  const char* name;
  const runner::Program* program;
  std::vector<std::string> args;   // "<data>" stands for the directory that holds um.dat
  const char* workFile;
  const char* waiting;             // the waiting line and the first turn's mark
  const char* notRun;              // the program's line for a batch that could not be run
  int exitCode;
};

const std::vector<ProgramCase>& programCases() {
  static const std::vector<ProgramCase> table = {
      {"treecount", &kTreecountProgram, {"$/A"}, "treecount.$$$", "\nWaiting for Vault>",
       "\nERROR executing treecount.bat\n", kTreecountNotStarted},
      {"accessscan", &kAccessscanProgram, {"$/A", "-Ybob,tulips", "-RN"}, "accessscan.$$1",
       "\n Pass 2 : Waiting for Vault.", "\n Pass 1 ERROR executing Pass 1 Dir scan accessscan.bat\n",
       kAccessscanListingNotStarted},
      {"lockedlist", &kLockedlistProgram, {"<data>"}, "lockedlist.$$$", "\n Pass 2 : Waiting for Vault.",
       "\n Pass 1 ERROR executing lockedlist.bat\n", kLockedlistNotStarted},
      {"trashlist", &kTrashlistProgram, {}, "trashlist.$$$", "\nWaiting for Vault.", "\n ERROR executing trashlist.bat\n",
       kTrashlistNotStarted},
  };
  return table;
}

class ClientBatchEnds : public ClientTest, public ::testing::WithParamInterface<ProgramCase> {
 protected:
  ClientBatchEnds() {
    writeDatabase("project $/A\nfile $/A/a.c\n");
    fixturedb::writeUserFile(path("data"), {{"alice"}});
  }
  testsupport::RunResult runProgram() {
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args)
      if (arg == "<data>") arg = path("data");
    return run(*GetParam().program, args);
  }
  bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  }
};

// A failing client that wrote nothing (lockedlist's redirection made its
// work file empty before the client ran; the others' client makes none)
// ends the run after the first turn of the wait, never read as a listing
// and never waited on without end.
TEST_P(ClientBatchEnds, FailingClientThatWroteNothing) {
  testsupport::ScopedEnvironment fail("VAULT_SS_DOUBLE_FAIL", "1");
  const testsupport::RunResult r = runProgram();
  EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.out << r.err;
  EXPECT_TRUE(endsWith(r.out, std::string(GetParam().waiting) + GetParam().notRun)) << r.out;
  EXPECT_EQ(r.err, "\nERROR The client batch has ended with exit status 1 and wrote nothing to " +
                       std::string(GetParam().workFile) + "\n");
  EXPECT_EQ(sleeps.size(), 1u);
}

// A directory (holding a file) under the work file's name cannot be
// removed at the start: the run is refused before its batch is written,
// naming it.
TEST_P(ClientBatchEnds, WorkFileThatCannotBeRemoved) {
  testsupport::makeDirectories(inWork(std::string(GetParam().workFile) + "/below"));
  const testsupport::RunResult r = runProgram();
  EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.out << r.err;
  EXPECT_TRUE(endsWith(r.out, GetParam().notRun)) << r.out;
  EXPECT_EQ(r.out.find("Generating"), std::string::npos) << r.out;
  const std::string refusal = "\nERROR " + std::string(GetParam().workFile) + " is there and cannot be removed: ";
  EXPECT_EQ(r.err.rfind(refusal, 0), 0u) << r.err;
  EXPECT_TRUE(endsWith(r.err, "; the client batch is not run\n")) << r.err;
  EXPECT_EQ(clientLog(), "");
  EXPECT_TRUE(sleeps.empty());
  EXPECT_TRUE(testsupport::pathExists(inWork(std::string(GetParam().workFile) + "/below")));
}

INSTANTIATE_TEST_SUITE_P(Programs, ClientBatchEnds, ::testing::ValuesIn(programCases()),
                         [](const auto& info) { return std::string(info.param.name); });

class TrashlistInADirectoryOfOthers : public ClientTest {};

// A listing another user left in a shared directory, which this user may not
// remove (here: a directory the user may not write; the run's lock file is
// one of the user's own), is never read as the client's: the run is refused
// before its batch, with the file and the reason. Run as an unprivileged
// user (nobody, by the test command).
TEST_F(TrashlistInADirectoryOfOthers, APlantedListingIsRefusedBeforeTheBatch) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("permissions");
  namespace fs = std::filesystem;
  testsupport::writeFile(inWork("trashlist.$$$"), "$/A:\r\nlive.c\r\n");
  testsupport::writeFile(inWork("krt.dat"), "");
  fs::permissions(work(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  struct Restore {
    std::string directory;
    ~Restore() { fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add); }
  } restore{work()};
  if (std::ofstream(inWork("probe")).is_open()) GTEST_SKIP() << "running with rights that write any directory";
  const testsupport::RunResult r = run(kTrashlistProgram, {});
  EXPECT_EQ(r.exitCode, kTrashlistNotStarted) << r.out << r.err;
  EXPECT_EQ(r.out, "\n ERROR executing trashlist.bat\n");
  EXPECT_EQ(r.err, "\nERROR trashlist.$$$ is there and cannot be removed: Permission denied; the client batch is not "
                   "run\n");
  EXPECT_FALSE(testsupport::pathExists(inWork("trashlist.txt")));
  EXPECT_EQ(clientLog(), "");
}

}  // namespace
}  // namespace clientreports

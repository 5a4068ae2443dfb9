/*
 * Runs the trashlist program against a test double of the Vault client and checks its exit code,
 * its console text and the trashlist.txt it leaves behind. The fixture supplies a small database
 * with deleted items and a fixed clock; a test may put a canned client listing in place of the
 * database's answer. The program writes a batch file, waits for the client's listing, and turns
 * that into the report. Failure cases block one of these steps, mostly by putting a directory
 * where a file should go.
 */
#include "clientreports/trashlist.h"

#include <gtest/gtest.h>

#include "clientreports/tests/clientreports_testing.h"
#include "platform/batch.h"

namespace clientreports {
namespace {

using testing::ClientTest;
using testing::crlf;

// Five items are marked deleted: three files and two projects. $/A/Gone/x.c carries no mark of its
// own and is not reported, although its project is.
const char kDeletedTree[] = R"(project $/A
file $/A/keep.c
file $/A/old.c deleted
project $/A/Gone deleted
file $/A/Gone/x.c
project $/A/B
file $/A/B/y.c deleted
file $/root.txt deleted
project $/OldRoot deleted
)";

// The date is the fixture's fixed clock, so the two must be changed together.
const char kHeader[] =
    "Vault projects and files deleted but not purged   Thu Jan 15 10:00:00 2004\n\n   Project or Project+File Name\n\n";

// Ends without a line break, as the report does.
std::string trailer(int files, int projects) {
  return "\n Analysis of Deleted Vault Projects and Files.\n For valid results you must have full access rights to "
         "this tree.\n\n Total Files " +
         std::to_string(files) + "    Total Projects " + std::to_string(projects);
}

class Trashlist : public ClientTest {
 protected:
  Trashlist() : clock_(1074160800, testsupport::localTimeOf(2004, 1, 15, 10, 0, 0, 4)) {
    writeDatabase(kDeletedTree);
    // The batch file is gone by the end of a run, so its text is copied at the first turn of the
    // wait. If the file does not exist then, batch stays empty.
    onSleep = [this](int turn) {
      if (turn == 1 && testsupport::pathExists(inWork("trashlist.bat")))
        batch = testsupport::readFile(inWork("trashlist.bat"));
    };
  }
  testsupport::RunResult trashlist(const std::vector<std::string>& args = {}) {
    return run(kTrashlistProgram, args);
  }
  std::string list() { return testsupport::readFile(inWork("trashlist.txt")); }
  std::string batch;

 private:
  // A member, so that the fixed time lasts through the whole test body and not just the
  // constructor.
  testsupport::ScopedClock clock_;
};

TEST_F(Trashlist, WholeRun) {
  testsupport::RunResult r = trashlist();
  const std::string entries = "P  $/OldRoot\nF  $/root.txt\nP  $/A/Gone\nF  $/A/old.c\nF  $/A/B/y.c\n";
  EXPECT_EQ(r.exitCode, kTrashlistWritten);
  EXPECT_EQ(list(), crlf(kHeader + entries + trailer(3, 2)));
  // The console repeats the entries but has its own wording and blank lines around them, so
  // trailer() cannot be used here.
  EXPECT_EQ(r.out, "\nGenerating trashlist.bat\nExecuting ss dir -d -r -otrashlist.$$$\nWaiting for Vault."
                   "\nOpened trashlist.$$$ for Input\nOpened trashlist.txt for Output\n\n" +
                       entries +
                       "\n Analysis of Deleted Vault Projects and Files\n"
                       "\n For valid results you must have full access rights to this tree.\n"
                       "\n Total Files 3    Total Projects 2");
  EXPECT_EQ(r.err, "");
  // The dir command names no project, so the cp to $/ has to come first for the listing to start
  // at the root.
  EXPECT_EQ(batch, "ss cp $/\r\nss dir -d -r -otrashlist.$$$");
  EXPECT_EQ(clientLog(), "[cp] [$/]\r\n[dir] [-d] [-r] [-otrashlist.$$$]\r\n");
  EXPECT_FALSE(testsupport::pathExists(inWork("trashlist.bat")));
  EXPECT_FALSE(testsupport::pathExists(inWork("trashlist.$$$")));
}

// The list's name taken by a directory: the open is refused, and the line
// that says the list is opened never comes.
TEST_F(Trashlist, ListThatCannotBeCreatedIsNotSaidToBeOpened) {
  testsupport::makeDirectories(inWork("trashlist.txt/below"));
  testsupport::RunResult r = trashlist();
  EXPECT_EQ(r.exitCode, kTrashlistListNotWritten);
  EXPECT_EQ(r.out.find("for Output"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nERROR Unable to open trashlist.txt file for output."), std::string::npos) << r.out;
}

TEST_F(Trashlist, ListingOfAnEarlierRunIsNeverReported) {
  // This is the name the client's listing gets, so leftovers here would be read as fresh output if
  // the run did not replace them.
  testsupport::writeFile(inWork("trashlist.$$$"), "$/Stale:\r\nstale.c\r\n");
  EXPECT_EQ(trashlist().exitCode, kTrashlistWritten);
  EXPECT_EQ(list().find("Stale"), std::string::npos);
  EXPECT_NE(list().find("F  $/A/B/y.c"), std::string::npos);
}

TEST_F(Trashlist, NothingDeleted) {
  // The canned listing holds only a heading, the "No items found" line and the item count. None of
  // them becomes an entry, and an empty result still counts as a written list.
  writeListing("dir-d.txt", "$/:\r\nNo items found under $/\r\n\r\n0 item(s)\r\n");
  EXPECT_EQ(trashlist().exitCode, kTrashlistWritten);
  EXPECT_EQ(list(), crlf(kHeader + trailer(0, 0)));
}

// A line starting with $ and holding a colon is a heading: the text before the colon becomes the
// current project, so "$odd:name" gives $odd. Other $ lines are projects, joined to the current
// one without doubling the slash after $/. Empty lines, "No items found" lines and lines
// containing "item(s)" are dropped, but a line of three blanks counts as a file. That leaves three
// files and two projects.
TEST_F(Trashlist, LineRules) {
  writeListing("dir-d.txt",
               "$/:\n$Sub\nfile.c\n\n$/A/B: (2 items)\n$Inner project\nname with item(s).txt\nNo items found under $/X\n"
               "   \n$odd:name\nlast.c\n");
  EXPECT_EQ(trashlist().exitCode, kTrashlistWritten);
  EXPECT_EQ(list(), crlf(kHeader +
                         std::string("P  $/Sub\nF  $/file.c\nP  $/A/B/Inner project\nF  $/A/B/   \nF  $odd/last.c\n") +
                         trailer(3, 2)));
}

TEST_F(Trashlist, BatchNotStarted) {
  testsupport::ScopedEnvironment client(platform::kClientSetting, "");
  testsupport::RunResult r = trashlist();
  EXPECT_EQ(r.exitCode, kTrashlistNotStarted);
  // Compares the output from the last error onward. If no error was printed, substr throws on npos
  // and the test fails.
  EXPECT_EQ(r.out.substr(r.out.rfind("\n ERROR")), "\n ERROR executing trashlist.bat\n");
}

TEST_F(Trashlist, BatchThatCannotBeWritten) {
  // A directory of that name keeps the file from being created. The full output is compared, which
  // shows that the run stops before any "Executing" line.
  testsupport::makeDirectories(inWork("trashlist.bat"));
  testsupport::RunResult r = trashlist();
  EXPECT_EQ(r.exitCode, kTrashlistBatchNotWritten);
  EXPECT_EQ(r.out, "\nGenerating trashlist.bat\n ERROR Unable to generate command file trashlist.bat");
}

TEST_F(Trashlist, ListThatCannotBeWritten) {
  testsupport::makeDirectories(inWork("trashlist.txt"));
  testsupport::RunResult r = trashlist();
  EXPECT_EQ(r.exitCode, kTrashlistListNotWritten);
  EXPECT_EQ(r.out.substr(r.out.rfind("\nERROR")), "\nERROR Unable to open trashlist.txt file for output.");
}

// Starts the built program as a separate process, so the handling of real command-line arguments
// is covered; the fixture's database is not needed.
TEST(TrashlistProgram, AnyArgumentGivesTheUsage) {
  testsupport::TempDir dir;
  for (const char* arg : {"/?", "x"}) {
    testsupport::RunResult r = testsupport::runProgram(testsupport::programPath("trashlist"), {arg}, dir.path());
    EXPECT_EQ(r.exitCode, kTrashlistUsage);
    EXPECT_EQ(r.out, testsupport::consoleLines("\n trashlist V1.4 syntax:\n\n trashlist   (--- No parameters required---)\n"));
  }
}

}  // namespace
}  // namespace clientreports

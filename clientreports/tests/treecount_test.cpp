#include "clientreports/treecount.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "clientreports/tests/clientreports_testing.h"
#include "platform/batch.h"
#include "platform/error.h"
#include "platform/path.h"
#include "platform/socket.h"
#include "tools/fixturedb/fixturedb.h"

namespace clientreports {
namespace {

using testing::ClientTest;
using testing::crlf;
using testing::expected;

// The tree of the report examples below $/A, with a deleted file and a
// deleted project that the listing leaves out, and a project beside it.
const char kTree[] = R"(project $/A
file $/A/a1.c
file $/A/a2.c
file $/A/a3.c
file $/A/a4.c
file $/A/gone.c deleted
project $/A/B
file $/A/B/b1.c
file $/A/B/b2.c
project $/A/B/C
project $/A/D
file $/A/D/d1.c
project $/A/D/E
file $/A/D/E/e1.c
file $/A/D/E/e2.c
file $/A/D/E/e3.c
project $/A/Old deleted
file $/A/Old/o.c
project $/Z
file $/Z/z.c
)";

// The whole batch for the project $/A, compared byte for byte, so it has no line end. The same
// text is expected on the console after "Executing ".
const char kBatch[] = "ss dir \"$/A\" -r -otreecount.$$$";

// The common fixture: a run of treecount over kTree, with a journal ready in the directory
// "journal" for the tests that pass it.
class Treecount : public ClientTest {
 protected:
  // Both forms of the time must agree: the seconds are 10:00:00 UTC on 15 January 2004, and the
  // broken-down local time says the same with weekday 4, a Thursday. The report's closing line
  // "Thu Jan 15 10:00:00 2004" and the month maps in the expected files depend on it.
  Treecount() : clock_(1074160800, testsupport::localTimeOf(2004, 1, 15, 10, 0, 0, 4)) {}

  void SetUp() override {
    writeDatabase(kTree);
    using fixturedb::JournalDateForm;
    // The date form is a parameter because the records below mix three ways of writing a date in
    // one journal.
    auto record = [](const char* item, int year, int month, int day,
                     JournalDateForm form = JournalDateForm::MonthDayYear) {
      fixturedb::JournalEntry entry;
      entry.item = item;
      entry.year = year;
      entry.month = month;
      entry.day = day;
      entry.form = form;
      return entry;
    };
    // The dates are chosen around the fixed day, 15 January 2004: 20 January 2003 lies just under
    // a year before it and 1 March 2004 after it. Changing a date or the clock changes the
    // expected reports.
    std::vector<fixturedb::JournalEntry> records = {
        record("$/A/a1.c", 2004, 1, 10),
        record("$/A/B/b1.c", 2003, 2, 10),
        record("$/A/B", 2003, 1, 20),
        record("$/A/D/E/e1.c", 2003, 12, 24, JournalDateForm::MonthDayFourDigitYear),
        record("$/A/D/d1.c", 2004, 3, 1),
        record("$/A/D/E/e2.c", 2003, 6, 15, JournalDateForm::YearMonthDay),
        record("$/Z/z.c", 2004, 1, 5),
    };
    // Index 6 is the record of $/Z/z.c, which lies outside $/A, so it can touch a report on $/A
    // only through this indirect item. A record inserted before it would move the index.
    records[6].indirect = {"$/A/B/C"};
    testsupport::makeDirectories(path("journal"));
    fixturedb::writeJournal(path("journal/transaction.log"), records);
  }

  // Goes through the program's entry kTreecountProgram rather than the built executable, so the
  // clock, sleeps and faults set up by a test apply to the run.
  testsupport::RunResult treecount(const std::vector<std::string>& args) {
    return run(kTreecountProgram, args);
  }

  // The bytes are returned as written, so callers compare them with crlf() text or spell out
  // "\r\n".
  std::string report() { return testsupport::readFile(inWork("treecount.txt")); }

 private:
  // A member, so that the fixed time already holds in SetUp and lasts until the test is torn down.
  testsupport::ScopedClock clock_;
};

// The reference run: the tests with a differently named journal, bare line feeds or a slow client
// must all arrive at this same report.
TEST_F(Treecount, WholeRunWithTheJournal) {
  testsupport::RunResult r = treecount({"$/A", path("journal")});
  EXPECT_EQ(r.exitCode, kTreecountWritten);
  EXPECT_EQ(r.out, expected("treecount-journal.console"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(report(), crlf(expected("treecount-journal.txt")));
  EXPECT_EQ(testsupport::readFile(inWork("treecount.bat")), kBatch);
  EXPECT_EQ(clientLog(), "[dir] [$/A] [-r] [-otreecount.$$$]\r\n");
  // Exactly one wait: the work file was ready after the first turn.
  EXPECT_EQ(sleeps, std::vector<std::uint32_t>{50000});
  // The batch and the work file stay for the next run to delete.
  EXPECT_TRUE(testsupport::pathExists(inWork("treecount.$$$")));
  // No temporary file may be left beside the finished report.
  EXPECT_FALSE(testsupport::pathExists(inWork("treecount.txt.tmp")));
}

// The presence of the third argument counts, not its value. The runs share one work directory, so
// the second and third also start with the batch, work file and report of the run before.
TEST_F(Treecount, AnyThirdArgumentExcludesIndirectAccesses) {
  for (const char* third : {"E", "X", ""}) {
    testsupport::RunResult r = treecount({"$/A", path("journal"), third});
    EXPECT_EQ(r.exitCode, kTreecountWritten);
    EXPECT_EQ(report(), crlf(expected("treecount-exclude.txt"))) << third;
  }
}

// With the path alone a row is only the count and the project, as in "      4 $/A"; there is no
// bracketed month map and no tree drawing.
TEST_F(Treecount, WithoutTheJournalNoMapAndNoTree) {
  testsupport::RunResult r = treecount({"$/A"});
  EXPECT_EQ(r.exitCode, kTreecountWritten);
  EXPECT_EQ(r.out, expected("treecount-nojournal.console"));
  EXPECT_EQ(report(), crlf(expected("treecount-nojournal.txt")));
}

// The copy holds the same bytes under an upper-case name, so the report has to equal the one from
// the lower-case journal.
TEST_F(Treecount, JournalNameInOtherCaseIsFound) {
  testsupport::makeDirectories(path("upper"));
  testsupport::writeFile(path("upper/TRANSACTION.LOG"), testsupport::readFile(path("journal/transaction.log")));
  EXPECT_EQ(treecount({"$/A", path("upper")}).exitCode, kTreecountWritten);
  EXPECT_EQ(report(), crlf(expected("treecount-journal.txt")));
}

// The listing's line ends must not reach the report: it keeps CR LF and its counts even when the
// client writes bare line feeds.
TEST_F(Treecount, ClientWritingLineFeedsOnly) {
  testsupport::ScopedEnvironment lf("VAULT_SS_DOUBLE_LF", "1");
  EXPECT_EQ(treecount({"$/A", path("journal")}).exitCode, kTreecountWritten);
  EXPECT_EQ(report(), crlf(expected("treecount-journal.txt")));
}

TEST_F(Treecount, SlowClientIsNeverReadHalfWritten) {
  // The client writes half its listing and is then held on a connection to
  // the test until the second turn of the wait: at the first, the batch is
  // still running with its work file half written.
  platform::Listener holder = platform::Listener::onLoopback();
  ASSERT_TRUE(holder.isOpen());
  // The client learns the port from this setting and connects back to it, which is how the test
  // knows that half the listing has been written.
  testsupport::ScopedEnvironment hold("VAULT_SS_DOUBLE_HOLD", std::to_string(holder.port()));
  platform::Socket held;
  std::string halfWritten;
  int turns = 0;
  // Replaces the wait between two looks at the batch. It is declared after the socket, the string
  // and the counter its function refers to, so it is destroyed before them.
  testsupport::ScopedSleep turn([&](std::uint32_t) {
    if (++turns == 1) {
      held = holder.accept(60000);   // once the client has written its first half
      halfWritten = testsupport::readFile(inWork("treecount.$$$"));
      return;
    }
    // Closing the connection lets the client go on. Waiting for the batch to end before returning
    // makes the next look find a whole file, whatever the speed of the machine.
    held.close();
    platform::waitForStartedBatchesForTesting();
  });
  testsupport::RunResult r = treecount({"$/A", path("journal")});
  // Two turns show that the run did not take the half-written file it could already see after the
  // first.
  EXPECT_EQ(turns, 2);
  EXPECT_EQ(r.exitCode, kTreecountWritten);
  EXPECT_EQ(report(), crlf(expected("treecount-journal.txt")));
  // The work file stays after a run, so the finished listing can be compared with the half seen
  // during the first turn.
  const std::string whole = testsupport::readFile(inWork("treecount.$$$"));
  EXPECT_FALSE(halfWritten.empty());
  EXPECT_EQ(halfWritten, whole.substr(0, whole.size() / 2));
}

// A client that ends with success without writing its work file: the run
// warns once and waits on (a failing one ends the run: batchends_test).
TEST_F(Treecount, ClientEndingWithoutItsWorkFileIsWaitedForWithOneWarning) {
  testsupport::ScopedEnvironment silent("VAULT_SS_DOUBLE_SILENT", "1");
  // The client never writes the file here, so the test puts it in place at the third turn; without
  // this the run would go on waiting.
  onSleep = [this](int turn) {
    if (turn == 3) testsupport::writeFile(inWork("treecount.$$$"), "$/A:\r\na.c\r\n");
  };
  testsupport::RunResult r = treecount({"$/A"});
  EXPECT_EQ(r.exitCode, kTreecountWritten);
  // The whole error text is compared, so a warning repeated on a later turn would fail the test.
  EXPECT_EQ(r.err, "\nWARNING The client batch has ended without writing treecount.$$$; still waiting for it\n");
  // One ">" for each turn waited: three turns, three marks.
  EXPECT_NE(r.out.find("\nWaiting for Vault>>>\n"), std::string::npos) << r.out;
  EXPECT_NE(report().find("\r\n      1 $/A\r\n"), std::string::npos);
}

TEST_F(Treecount, EmptyListingGivesHeaderAndZeroTotals) {
  writeListing("dir.txt", "");
  EXPECT_EQ(treecount({"$/A"}).exitCode, kTreecountWritten);
  // The header is the expected report cut before its first project row. That row reads 4 because
  // a1.c to a4.c count and the deleted gone.c does not; if the tree gains or loses a file in $/A,
  // this search text must change too.
  std::string whole = expected("treecount-nojournal.txt");
  std::string header = whole.substr(0, whole.find("      4 $/A"));
  EXPECT_EQ(report(), crlf(header + "\n      0 Files            0 Projects  Thu Jan 15 10:00:00 2004\n"));
}

// The project $/A/B/C has no files, hence the 0. Its only journal entry is the indirect one of 5
// January 2004, so the twelve-place map holds eleven blanks and a J in the last place, the month
// of the fixed clock.
TEST_F(Treecount, SingleProjectTreeDrawsOneColon) {
  EXPECT_EQ(treecount({"$/A/B/C", path("journal")}).exitCode, kTreecountWritten);
  EXPECT_NE(report().find("\r\n      0 [           J] :$/A/B/C\r\n"), std::string::npos) << report();
}

// A path of 404 characters and a journal directory name of 200 must come through uncut in the
// batch, the journal lookup and the report. The project is not in kTree, so the listing is
// supplied by hand; its "1 item(s)" line is not counted, which leaves one file.
TEST_F(Treecount, LongProjectPathAndJournalDirectoryAreUsedWhole) {
  const std::string project = "$/A/" + std::string(400, 'p');
  writeListing("dir.txt", project + ":\r\nx.c\r\n\r\n1 item(s)\r\n");
  const std::string journal = path(std::string(200, 'j'));
  testsupport::makeDirectories(journal);
  fixturedb::JournalEntry record;
  record.item = project + "/x.c";
  record.year = 2004;
  record.month = 1;
  fixturedb::writeJournal(journal + "/transaction.log", {record});

  testsupport::RunResult r = treecount({project, journal});
  EXPECT_EQ(r.exitCode, kTreecountWritten) << r.out;
  EXPECT_EQ(testsupport::readFile(inWork("treecount.bat")), "ss dir \"" + project + "\" -r -otreecount.$$$");
  EXPECT_NE(report().find("\r\n      1 [           J] :" + project + "\r\n"), std::string::npos) << report();
}

// The name is full of characters that a shell or command interpreter acts on. It has to arrive at
// the client unchanged, so the batch and the client's log are checked separately: the first holds
// "%%PATH%%", the second "%PATH%".
TEST_F(Treecount, HostileProjectNamesReachTheClientAsText) {
  // Each "%" is doubled in the batch: the command interpreter would expand %PATH%.
  const std::string name = "Q $(touch pwned) `touch pwned2` %PATH% & | < > ^ ; $$";
  const std::string written = "Q $(touch pwned) `touch pwned2` %%PATH%% & | < > ^ ; $$";
  fixturedb::Database db;
  fixturedb::ItemId project = db.addProject(fixturedb::kRoot, name);
  db.addFile(project, "x.c", 1);
  fixturedb::writeDatabase(db, path("hostile"));
  // Points the client at the database written here in place of the fixture's kTree.
  testsupport::ScopedEnvironment database("VAULT_SS_DOUBLE_DATABASE", path("hostile"));

  testsupport::RunResult r = treecount({"$/" + name});
  EXPECT_EQ(r.exitCode, kTreecountWritten) << r.out << r.err;
  EXPECT_EQ(testsupport::readFile(inWork("treecount.bat")), "ss dir \"$/" + written + "\" -r -otreecount.$$$");
  EXPECT_EQ(clientLog(), "[dir] [$/" + name + "] [-r] [-otreecount.$$$]\r\n");
  EXPECT_NE(report().find("\r\n      1 $/" + name + "\r\n"), std::string::npos);
  // Had a shell run either substitution, its touch would have made one of these files.
  EXPECT_FALSE(testsupport::pathExists(inWork("pwned")));
  EXPECT_FALSE(testsupport::pathExists(inWork("pwned2")));
}

// A single backslash before the closing quote would be read as escaping that quote and swallow the
// rest of the line. The batch therefore holds two, and the client's log shows that it received
// one.
TEST_F(Treecount, ProjectNameEndingInABackslashReachesTheClientWhole) {
  fixturedb::Database db;
  fixturedb::ItemId project = db.addProject(fixturedb::kRoot, "Back\\");
  db.addFile(project, "x.c", 1);
  fixturedb::writeDatabase(db, path("backslash"));
  testsupport::ScopedEnvironment database("VAULT_SS_DOUBLE_DATABASE", path("backslash"));

  testsupport::RunResult r = treecount({"$/Back\\"});
  EXPECT_EQ(r.exitCode, kTreecountWritten) << r.out << r.err;
  EXPECT_EQ(testsupport::readFile(inWork("treecount.bat")), "ss dir \"$/Back\\\\\" -r -otreecount.$$$");
  EXPECT_EQ(clientLog(), "[dir] [$/Back\\] [-r] [-otreecount.$$$]\r\n");
}

// A project path that treecount must refuse, with the form in which the error message shows it.
struct RefusedCase {
  const char* name;
  // A std::string and not a character pointer, since the path may hold a NUL.
  std::string path;
  const char* shown;
};

// Adds the table of refused paths to the common fixture, whose client log and sleep record show
// that nothing was started.
class TreecountRefusedPath : public Treecount, public ::testing::WithParamInterface<RefusedCase> {};

// The refusal has to come before the batch is written: no batch file, no call of the client and no
// wait may follow from such a path.
TEST_P(TreecountRefusedPath, NothingWrittenOrStarted) {
  const std::string& projectPath = GetParam().path;
  testsupport::RunResult r = treecount({projectPath});
  EXPECT_EQ(r.exitCode, kTreecountUsage);
  EXPECT_EQ(r.out, std::string("\nERROR Vault Project path [") + GetParam().shown +
                       "] holds a double quote, CR, LF or NUL, which a command line cannot carry");
  EXPECT_FALSE(testsupport::pathExists(inWork("treecount.bat")));
  EXPECT_EQ(clientLog(), "");
  EXPECT_TRUE(sleeps.empty());
}

// A double quote is shown as it is, while CR, LF and NUL each become "?". The NUL case passes the
// length 5 explicitly, because a plain literal would end at the NUL and leave "$/A", a valid path.
INSTANTIATE_TEST_SUITE_P(Table, TreecountRefusedPath,
                         ::testing::Values(RefusedCase{"DoubleQuote", "$/A\" & del *.* & \"", "$/A\" & del *.* & \""},
                                           RefusedCase{"CarriageReturn", "$/A\rss cp $/", "$/A?ss cp $/"},
                                           RefusedCase{"LineFeed", "$/A\nss cp $/", "$/A?ss cp $/"},
                                           RefusedCase{"Nul", std::string("$/A\0B", 5), "$/A?B"}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// The report of an earlier run is put there first, and must be gone afterwards, so that it can't
// be taken for the result of the failed run. The message quotes the bad line with its line end,
// the listing's CR LF shown as a single LF.
TEST_F(Treecount, HeaderWithoutColonEndsTheRunWithoutAReport) {
  testsupport::writeFile(inWork("treecount.txt"), "a report of an earlier run");
  writeListing("dir.txt", "$/A:\r\na.c\r\n$/A/B\r\nb.c\r\n");
  testsupport::RunResult r = treecount({"$/A"});
  EXPECT_EQ(r.exitCode, kTreecountNoColon);
  EXPECT_EQ(r.out, std::string("\nGenerating treecount.bat\nExecuting ") + kBatch +
                       "\nWaiting for Vault>\nERROR Project Path [$/A/B\n] not terminated with colon");
  EXPECT_FALSE(testsupport::pathExists(inWork("treecount.txt")));
}

// The listing holds 10000 projects, but the run stops at the 9999th, which the message names
// beside the limit of 10000. No partial report is left.
TEST_F(Treecount, The9999thProjectEndsTheRun) {
  std::string listing;
  for (int i = 1; i <= 10000; ++i) listing += "$/A/P" + std::to_string(i) + ":\r\nf\r\n\r\n";
  writeListing("dir.txt", listing);
  testsupport::RunResult r = treecount({"$/A"});
  EXPECT_EQ(r.exitCode, kTreecountTableFull);
  EXPECT_EQ(r.out.substr(r.out.find("\nERROR")), "\nERROR Array limit [10000] exceeded at project [$/A/P9999]\n");
  EXPECT_FALSE(testsupport::pathExists(inWork("treecount.txt")));
}

// The failure comes after the batch has been generated and its command shown, so both lines
// precede the error. The reason goes to the error stream and the run's own message to the console.
TEST_F(Treecount, BatchNotStartedWithoutTheClientSetting) {
  testsupport::ScopedEnvironment client(platform::kClientSetting, "");
  testsupport::RunResult r = treecount({"$/A"});
  EXPECT_EQ(r.exitCode, kTreecountNotStarted);
  EXPECT_EQ(r.out, std::string("\nGenerating treecount.bat\nExecuting ") + kBatch + "\nERROR executing treecount.bat\n");
  EXPECT_EQ(r.err,
            "VAULT_SS_CLIENT is not set: set it to the path of the Vault command-line client ss "
            "(ss is not looked up on PATH)\n");
}

TEST_F(Treecount, BatchThatCannotBeWritten) {
  // A directory under the batch's name keeps a file of that name from being written.
  testsupport::makeDirectories(inWork("treecount.bat"));
  testsupport::RunResult r = treecount({"$/A"});
  EXPECT_EQ(r.exitCode, kTreecountBatchNotWritten);
  EXPECT_EQ(r.out, "\nGenerating treecount.bat\nERROR Unable to generate command file treecount.bat");
  EXPECT_EQ(clientLog(), "");
}

// The refused open comes after the client has done its work, so only the console text from
// "Opening" onward is compared.
TEST_F(Treecount, ReportThatCannotBeWritten) {
  platform::ScopedFault refused(testsupport::failOpensOf("treecount.txt", platform::err::accessDenied));
  testsupport::RunResult r = treecount({"$/A"});
  EXPECT_EQ(r.exitCode, kTreecountReportNotWritten);
  EXPECT_EQ(r.out.substr(r.out.find("\nOpening")),
            "\nOpening output file treecount.txt\nERROR Unable to open output file treecount.txt");
  EXPECT_FALSE(testsupport::pathExists(inWork("treecount.txt")));
}

// The built program, for the exits that come before any wait.
struct ExitCase {
  const char* name;
  // The words JOURNAL and FIFO are placeholders that the test replaces with a directory in its
  // temporary directory.
  std::vector<std::string> args;
  // Written as a number in the table, not by its enum name, so a renumbered exit code is noticed
  // here.
  int exitCode;
  std::string console;   // "usage": the usage text
};

// Needs only a temporary directory: these runs end before a client, a clock or a wait comes into
// play.
class TreecountProgram : public testsupport::TempDirTest, public ::testing::WithParamInterface<ExitCase> {};

// Replaces the placeholders in the arguments and the expected console, runs the built program, and
// checks that it ended before writing a batch.
TEST_P(TreecountProgram, ExitCodeAndConsole) {
  const ExitCase& c = GetParam();
  // JOURNAL: a directory without the journal; FIFO: one whose journal is a FIFO.
  const std::string journalDirectory = path(c.args.size() > 1 && c.args[1] == "FIFO" ? "fifo" : "no-such-directory");
  if (c.args.size() > 1 && c.args[1] == "FIFO") {
    if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("FIFOs");
    testsupport::makeDirectories(journalDirectory);
    // Without a working mkfifo the case can't be set up, so it is skipped and not failed.
    if (testsupport::runProgram("/usr/bin/mkfifo", {journalDirectory + "/transaction.log"}, dir_.path()).exitCode != 0)
      GTEST_SKIP() << "no mkfifo";
  }
  std::vector<std::string> args = c.args;
  for (std::string& a : args)
    if (a == "JOURNAL" || a == "FIFO") a = journalDirectory;
  testsupport::RunResult r = testsupport::runProgram(testsupport::programPath("treecount"), args, dir_.path());
  EXPECT_EQ(r.exitCode, c.exitCode);
  std::string console = c.console;
  if (console == "usage") console = expected("treecount-usage.console");
  // The 7 is the length of "JOURNAL". The message names the journal file itself, so the directory
  // is joined with transaction.log.
  if (console.find("JOURNAL") != std::string::npos)
    console.replace(console.find("JOURNAL"), 7, platform::joinPath(journalDirectory, "transaction.log"));
  EXPECT_EQ(r.out, testsupport::consoleLines(console));
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(testsupport::pathExists(path("treecount.bat")));
}

// The order of the checks shows in two cases: "A/B" alone gives 254 for the missing dollar, but
// "A/B" with a missing journal gives 255, so the journal is opened before the path is looked at.
INSTANTIATE_TEST_SUITE_P(
    Table, TreecountProgram,
    ::testing::Values(
        ExitCase{"NoArguments", {}, 253, "usage"},
        ExitCase{"FourArguments", {"$/A", "x", "E", "more"}, 253, "usage"},
        ExitCase{"PathWithoutDollar", {"A/B"}, 254, "\nERROR Vault Project path must begin with a $"},
        ExitCase{"MissingJournalComesBeforeThePath", {"A/B", "JOURNAL"}, 255,
                 "\nERROR Unable to open Vault log file JOURNAL"},
        // A FIFO in the journal's place is refused at once, not waited on for a writer.
        ExitCase{"JournalThatIsAFifo", {"$/A", "FIFO"}, 255, "\nERROR Unable to open Vault log file JOURNAL"}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

// A FIFO under the report's name is not removed at the start as an earlier
// report is: the report's open refuses it, and it stays.
TEST_F(Treecount, ReportNameThatIsAFifoIsRefusedAndKept) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("FIFOs");
  ASSERT_EQ(testsupport::runProgram("/usr/bin/mkfifo", {inWork("treecount.txt")}, work()).exitCode, 0);
  testsupport::RunResult r = treecount({"$/A"});
  EXPECT_EQ(r.exitCode, kTreecountReportNotWritten);
  EXPECT_NE(r.out.find("\nOpening output file treecount.txt\nERROR Unable to open output file treecount.txt"),
            std::string::npos)
      << r.out;
  // The type is checked and not just the name, since a regular file put in the FIFO's place would
  // also exist.
  EXPECT_TRUE(std::filesystem::is_fifo(inWork("treecount.txt")));
}

}  // namespace
}  // namespace clientreports

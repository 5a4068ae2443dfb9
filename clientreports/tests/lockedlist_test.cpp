/*
 * Runs lockedlist against canned status listings and a small user file, and checks its report,
 * undo batch, console text and exit code. The Lockedlist fixture fixes the clock and writes
 * um.dat; a test then puts a status.txt in place, calls lockedlist() and reads what the run left
 * in the working directory. statusLine builds a check-out as the client prints it and entry builds
 * the line the report must show for it. Parameterised suites cover the quoting of undo commands,
 * refused passwords and unusual column contents, and the usage text is tested on the built
 * executable.
 */
#include "clientreports/lockedlist.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "clientreports/tests/clientreports_testing.h"
#include "platform/file.h"
#include "platform/path.h"
#include "tools/fixturedb/fixturedb.h"

namespace clientreports {
namespace {

using testing::ClientTest;
using testing::crlf;
using testing::statusLine;

// Pads but never cuts: a text as wide as the column or wider comes back unchanged.
std::string pad(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// A report line: marker, user in 20 columns, date, project "/" and the
// whole 19-column file field.
std::string entry(const char* marker, const std::string& user, const std::string& date, const std::string& project,
                  const std::string& file) {
  // An empty marker still fills three columns, so the user starts at column 4 with or without
  // "[N]". The file keeps its trailing blanks, which the report is expected to hold as well.
  return pad(marker, 3) + " " + pad(user, 20) + " " + date + " " + project + "/" + pad(file, 19) + "\n";
}

// The date and time in the first line are those of the fixture's clock, so the two have to be
// changed together.
const char kReportHead[] =
    "lockedlist v1.4    Vault Checked Out Files list          Thu Jan 15 10:00:00 2004\n\n"
    "[N] indicates user is not in the current user list\n\n"
    "[N] User Logon           Date     Project/File Name\n";

// Gives each test a fixed time and five users. The listing cuts user names at 14 characters, and
// the names are chosen for that: longusername_0 begins one listed name, while administratorX
// begins two and cannot be told apart.
class Lockedlist : public ClientTest {
 protected:
  // The first value is 2004-01-15 10:00:00 UTC in seconds since 1970. The second is the same
  // reading as broken-down local time, with 4 for Thursday counted from Sunday as 0.
  Lockedlist() : clock_(1074160800, testsupport::localTimeOf(2004, 1, 15, 10, 0, 0, 4)) {
    std::vector<fixturedb::UserFields> users;
    for (const char* name : {"alice", "bob", "longusername_01", "administratorXY", "administratorXZ"})
      users.push_back({name});
    // A test that needs other users writes um.dat again over this one before it runs the program.
    fixturedb::writeUserFile(path("data"), users);
  }
  testsupport::RunResult lockedlist() { return run(kLockedlistProgram, {path("data")}); }
  // This is the file as the program wrote it, so expected texts go through crlf before they are
  // compared.
  std::string report() { return testsupport::readFile(inWork("lockedlist.txt")); }
  std::string undo() { return testsupport::readFile(inWork("unco.bat")); }

 private:
  testsupport::ScopedClock clock_;
};

// One listing leads its check-outs down the different routes to the undo batch. alice is a listed
// user and gets no command; ghost and x&y are not listed and get one. longusername_0 begins just
// one listed name, so it counts as that user and gets none either. The double quote in a file name
// and the ambiguous administratorX each leave a rem line and a warning instead of a command. The
// line for bob does not keep to the columns and the last line is a summary, and neither becomes an
// entry.
TEST_F(Lockedlist, CheckOutsUsersAndTheUndoBatch) {
  writeListing("status.txt", "$/A/B:\r\n" + statusLine("main.c", "alice", " 1/15/04") +
                                 statusLine("util.c", "ghost", " 1/16/04") +
                                 statusLine("read me.txt", "ghost", " 2/01/04") + "\r\n$/C:\r\n" +
                                 statusLine("a%b.c", "ghost", "12/24/03") + statusLine("q\"uote.c", "ghost", "12/25/03") +
                                 statusLine("long.c", "longusername_01", " 1/02/04") +
                                 statusLine("amb.c", "administratorX?", " 1/03/04") +
                                 statusLine("x.c", "x&y", " 1/04/04") + "short.c  bob  1/05/04\r\n" +
                                 "2 file(s) checked out in $/C\r\n");
  testsupport::RunResult r = lockedlist();
  EXPECT_EQ(r.exitCode, kLockedlistCompleted) << r.out << r.err;

  const std::string entries = entry("", "alice", " 1/15/04", "$/A/B", "main.c") +
                              entry("[N]", "ghost", " 1/16/04", "$/A/B", "util.c") +
                              entry("[N]", "ghost", " 2/01/04", "$/A/B", "read me.txt") +
                              entry("[N]", "ghost", "12/24/03", "$/C", "a%b.c") +
                              entry("[N]", "ghost", "12/25/03", "$/C", "q\"uote.c") +
                              entry("", "longusername_0", " 1/02/04", "$/C", "long.c") +
                              entry("", "administratorX", " 1/03/04", "$/C", "amb.c") +
                              entry("[N]", "x&y", " 1/04/04", "$/C", "x.c");
  // The number counts check-outs, not commands: ghost has four here, although the one with the
  // double quote in its name gets no undo command.
  const std::string appended = "\nUsers not in the user list with files checked out!\n"
                               "[N] ghost                       4\n"
                               "[N] x&y                         1\n";
  // The report puts an empty line before each change of user.
  std::string reportEntries;
  // Rebuilds the report's grouping from the plain entries. The previous user starts empty, so the
  // first entry gets an empty line too. The four ghost entries stand in a row and share one empty
  // line before them, even though the project changes from $/A/B to $/C among them.
  std::string previous;
  for (std::size_t begin = 0; begin < entries.size();) {
    std::size_t end = entries.find('\n', begin) + 1;
    std::string line = entries.substr(begin, end - begin);
    // Column 4 is where entry() puts the user, after three marker columns and a blank. The name is
    // taken up to its next blank, which works as long as no user in this listing has a blank in
    // the name.
    std::string user = line.substr(4, line.find(' ', 4) - 4);
    if (user != previous) reportEntries += "\n";
    previous = user;
    reportEntries += line;
    begin = end;
  }
  EXPECT_EQ(report(), crlf(kReportHead + reportEntries + appended));
  // Commands and rem lines stand in the order of the check-outs they belong to. The percent sign
  // is doubled and the ampersand gets a caret, since a batch file would otherwise read them as a
  // variable mark and a command separator. This test sets no password, and the commands carry
  // wren.
  EXPECT_EQ(undo(), crlf("ss undocheckout \"$/A/B/util.c\" -Yghost,wren\n"
                         "ss undocheckout \"$/A/B/read me.txt\" -Yghost,wren\n"
                         "ss undocheckout \"$/C/a%%b.c\" -Yghost,wren\n"
                         "rem A check-out whose path or user name a batch line cannot carry was left out\n"
                         "rem A check-out whose user cannot be told apart from other users was left out\n"
                         "ss undocheckout \"$/C/x.c\" -Yx^&y,wren\n"));

  // The console shows the same entries as the report, but without the empty lines between users
  // and with the warnings in between.
  std::string console = entries;
  const std::string quoteWarning =
      "\n WARNING : the check-out of [$/C/q\"uote.c] by [ghost] is not written to unco.bat: the path, the user name "
      "or the password holds a double quote, CR, LF or NUL\n";
  const std::string ambiguousWarning =
      "\n WARNING : the check-out of [$/C/amb.c] by [administratorX] is not written to unco.bat: the user name is cut "
      "short and begins more than one user's name\n";
  // A warning follows the entry it concerns, so it goes in front of the next entry. The four
  // leading blanks belong to the search text: they are the empty marker and its separator, and
  // without them the warning would land in the middle of that line.
  console.insert(console.find("    longusername_0"), quoteWarning);
  console.insert(console.find("[N] x&y"), ambiguousWarning);
  EXPECT_EQ(r.out,
            "\n Commencing user um.dat file scan.\n um.dat file read in.\n Commencing user extract scan.\n"
            "\n User 1 alice\n User 2 bob\n User 3 longusername_01\n User 4 administratorXY\n User 5 administratorXZ"
            "\n\n um.dat processing completed : 5 user records found\n"
            "\n Pass 1 : Generating lockedlist.bat\n Pass 2 : Executing ss status $/ -r -I- >lockedlist.$$$"
            "\n Pass 2 : Waiting for Vault." +
                console + appended + "\n\n Vault checked out report has been written to lockedlist.txt." +
                "\n\n lockedlist completed.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(testsupport::readFile(inWork("lockedlist.bat")), "ss status $/ -r -I- >lockedlist.$$$");
  // The redirection is the runner's: the client sees only its arguments.
  EXPECT_EQ(clientLog(), "[status] [$/] [-r] [-I-]\r\n");
  // The replaced sleep lets the batch finish, so the work file is complete after one interval of
  // 25000 milliseconds. A second element would mean that the program went on waiting for a listing
  // that was already there.
  EXPECT_EQ(sleeps, std::vector<std::uint32_t>{25000});
}

// The password stands outside the quotes of the command, so the percent sign is doubled and the
// ampersand and both parentheses get a caret each: s%cret&(1) becomes s%%cret^&^(1^).
TEST_F(Lockedlist, UndoPasswordComesFromItsSetting) {
  testsupport::ScopedEnvironment password(kUndoPasswordSetting, "s%cret&(1)");
  writeListing("status.txt", "$/A:\r\n" + statusLine("x.c", "ghost", " 1/04/04"));
  EXPECT_EQ(lockedlist().exitCode, kLockedlistCompleted);
  EXPECT_EQ(undo(), crlf("ss undocheckout \"$/A/x.c\" -Yghost,s%%cret^&^(1^)\n"));
}

// A "$" line without ":" is joined with the lines after it, but a check-out
// line never becomes part of the header: the header is reported, its
// check-outs stay in the report and none of them gets an undo command.
TEST_F(Lockedlist, HeaderThatCannotBeCompletedNamesNoPath) {
  // The two unfinished headers end in different ways: $/B is broken off by a check-out line,
  // $/D/half by the end of the listing. The complete $/C: between them must bring the project
  // back, so that next.c is reported under it and gets its command.
  writeListing("status.txt", "$/B\r\n" + statusLine("lost.c", "ghost", " 1/18/04") + "$/C:\r\n" +
                                 statusLine("next.c", "ghost", " 1/19/04") + "$/D/half\r\n");
  testsupport::RunResult r = lockedlist();
  EXPECT_EQ(r.exitCode, kLockedlistCompleted) << r.out << r.err;
  // With no project known the field is empty, and the report line shows just the slash and the
  // file, as in /lost.c.
  EXPECT_NE(report().find(crlf(entry("[N]", "ghost", " 1/18/04", "", "lost.c"))), std::string::npos) << report();
  EXPECT_NE(report().find(crlf(entry("[N]", "ghost", " 1/19/04", "$/C", "next.c"))), std::string::npos) << report();
  EXPECT_EQ(undo(), crlf("rem A check-out whose project the listing did not name was left out\n"
                         "ss undocheckout \"$/C/next.c\" -Yghost,wren\n"));
  for (const char* header : {"$/B", "$/D/half"}) {
    EXPECT_NE(r.out.find("\n WARNING : the project header [" + std::string(header) +
                         "] of lockedlist.$$$ has no \":\"; the check-outs below it are listed without their "
                         "project and left out of unco.bat\n"),
              std::string::npos)
        << r.out;
  }
}

// The warning shows a header of up to 200 characters whole; of a longer one
// (joined from a great many lines) its first 200 characters and its length.
TEST_F(Lockedlist, WarningShowsTheStartOfALongHeaderAndItsLength) {
  // Six characters and 44 more make 50, so four pieces are exactly the 200 characters that the
  // warning shows at most.
  const std::string piece = "$/Long" + std::string(44, 'x');  // 50 characters
  const std::string first200 = piece + piece + piece + piece;
  struct HeaderCase {
    std::size_t lines;
    std::string shown;
  };
  // The first case sits on the limit: 4 lines of 50 characters join to 200 and are shown whole.
  // The second joins 5000 lines to 250000 characters, of which the warning shows 200 and the
  // total.
  for (const HeaderCase& c : {HeaderCase{4, "[" + first200 + "]"},
                              HeaderCase{5000, "[" + first200 + "...] (the first 200 of 250000 characters)"}}) {
    std::string listing;
    for (std::size_t i = 0; i < c.lines; ++i) listing += piece + "\r\n";
    writeListing("status.txt", listing + statusLine("lost.c", "ghost", " 1/18/04"));
    testsupport::RunResult r = lockedlist();
    EXPECT_EQ(r.exitCode, kLockedlistCompleted) << r.err;
    EXPECT_NE(r.out.find("\n WARNING : the project header " + c.shown +
                         " of lockedlist.$$$ has no \":\"; the check-outs below it are listed without their "
                         "project and left out of unco.bat\n"),
              std::string::npos)
        << r.out.substr(0, 2000);
    // Bounds the console output of the whole run and not just the warning, so a long header
    // printed in full at some other place would fail here too.
    EXPECT_LT(r.out.size(), 2000u) << c.lines;
  }
}

// The pieces are joined with nothing between them until one ends in a colon: "pro", "ject/na" and
// "me:" give project/name. The blanks inside the first piece are part of the name and stay.
TEST_F(Lockedlist, HeaderBrokenOverLinesIsJoined) {
  writeListing("status.txt", "$/A very long pro\r\nject/na\r\nme:\r\n" + statusLine("x.c", "ghost", " 1/04/04"));
  EXPECT_EQ(lockedlist().exitCode, kLockedlistCompleted);
  EXPECT_EQ(undo(), crlf("ss undocheckout \"$/A very long project/name/x.c\" -Yghost,wren\n"));
}

struct PasswordCase {
  const char* name;
  std::string password;
  // The words the refusal must use for this password, set between "holds" and the comma in the
  // message.
  const char* fault;
};

// Built on the Lockedlist fixture, so a readable um.dat is in place and the password is the only
// reason to refuse the run.
class LockedlistUndoPassword : public Lockedlist, public ::testing::WithParamInterface<PasswordCase> {};

// A password that no undo command can carry is refused once, at the start,
// with what is wrong with it; nothing is started or written.
TEST_P(LockedlistUndoPassword, RefusedAtTheStart) {
  testsupport::ScopedEnvironment password(kUndoPasswordSetting, GetParam().password);
  // ghost is not a listed user, so this check-out would call for an undo command if the run got as
  // far as the listing.
  writeListing("status.txt", "$/A:\r\n" + statusLine("x.c", "ghost", " 1/04/04"));
  testsupport::RunResult r = lockedlist();
  EXPECT_EQ(r.exitCode, kLockedlistUsage);
  // This is the complete console text: the um.dat scan has not begun when the password is refused.
  // The message names the setting and the kind of character but does not show the password.
  EXPECT_EQ(r.out, "\n ERROR : the setting VAULT_UNDO_CHECKOUT_PASSWORD holds " + std::string(GetParam().fault) +
                       ", which the undo-checkout command line cannot carry\n");
  EXPECT_EQ(clientLog(), "");
  for (const char* name : {"lockedlist.txt", "unco.bat", "lockedlist.bat"})
    EXPECT_FALSE(testsupport::pathExists(inWork(name))) << name;
}

// Blank and tab share one fault text, double quote and line feed the other. The line feed case
// shows what is at stake: written into the batch, the rest of that password would stand as a
// command line of its own.
INSTANTIATE_TEST_SUITE_P(Table, LockedlistUndoPassword,
                         ::testing::Values(PasswordCase{"Blank", "two words", "a blank or a tab"},
                                           PasswordCase{"Tab", "two\twords", "a blank or a tab"},
                                           PasswordCase{"DoubleQuote", "wr\"en", "a double quote, CR, LF or NUL"},
                                           PasswordCase{"LineFeed", "wren\nss cp", "a double quote, CR, LF or NUL"}),
                         [](const ::testing::TestParamInfo<PasswordCase>& info) { return std::string(info.param.name); });

TEST_F(Lockedlist, UndoBatchHoldsThePasswordForItsOwnerAlone) {
  writeListing("status.txt", "$/A:\r\n" + statusLine("x.c", "ghost", " 1/04/04"));
  EXPECT_EQ(lockedlist().exitCode, kLockedlistCompleted);
  // Stops the test if the batch is missing, because the check of its rights dereferences the
  // result of the same call.
  ASSERT_TRUE(platform::pathInfo(inWork("unco.bat")));
  // Read rights for the owner alone are a POSIX file mode.
  if (testsupport::kPosix) {
    EXPECT_FALSE(platform::pathInfo(inWork("unco.bat"))->readableByAll);
  }
  EXPECT_FALSE(testsupport::pathExists(inWork("unco.bat.tmp")));

  // A run that ends before unco.bat is in place leaves no part of it
  // behind, and the earlier run's batch as it was.
  const std::string earlier = undo();
  writeListing("status.txt", "$/A:\r\n" + statusLine("x.c", "ghost", " 1/04/04"));
  // The report cannot be put in place: a directory stands at its name.
  ASSERT_TRUE(platform::removeFile(inWork("lockedlist.txt")));
  // The earlier report had to be removed first, since a directory cannot be made where a file
  // stands. The inner directory keeps this one from being empty, so a plain remove of the name
  // fails as well.
  testsupport::makeDirectories(inWork("lockedlist.txt/below"));
  EXPECT_EQ(lockedlist().exitCode, kLockedlistReportNotWritten);
  EXPECT_FALSE(testsupport::pathExists(inWork("unco.bat.tmp")));
  EXPECT_EQ(undo(), earlier);
}

// A client that fails leaves the work file its redirection made empty: no
// status listing is ever empty, so the run is not "completed". It ends as
// for a batch that could not be run, and the report and unco.bat of the
// earlier run stay as they were.
TEST_F(Lockedlist, FailingClientLeavesTheEarlierReportAndUndoBatch) {
  writeListing("status.txt", "$/A:\r\n" + statusLine("x.c", "ghost", " 1/04/04"));
  ASSERT_EQ(lockedlist().exitCode, kLockedlistCompleted);
  const std::string earlierReport = report();
  const std::string earlierUndo = undo();
  // Set only after the first run, so that the earlier report and undo batch come from a client
  // that worked.
  testsupport::ScopedEnvironment fail("VAULT_SS_DOUBLE_FAIL", "1");
  testsupport::RunResult r = lockedlist();
  EXPECT_EQ(r.exitCode, kLockedlistNotStarted);
  // Compared from the first pass line on, which leaves out the um.dat scan. No entry and no
  // completion line may follow the waiting line, only the error.
  EXPECT_EQ(r.out.substr(r.out.find("\n Pass 1 : Generating")),
            "\n Pass 1 : Generating lockedlist.bat\n Pass 2 : Executing ss status $/ -r -I- >lockedlist.$$$"
            "\n Pass 2 : Waiting for Vault.\n Pass 1 ERROR executing lockedlist.bat\n");
  EXPECT_EQ(r.err, "\nERROR The client batch has ended with exit status 1 and wrote nothing to lockedlist.$$$\n");
  EXPECT_EQ(report(), earlierReport);
  EXPECT_EQ(undo(), earlierUndo);
}

TEST_F(Lockedlist, ReportThatCannotBeCreatedIsNotSaidToBeWritten) {
  // The directory stands at the report's name before the run starts, so there is no earlier report
  // to fall back on.
  testsupport::makeDirectories(inWork("lockedlist.txt/below"));
  writeListing("status.txt", "$/A:\r\n" + statusLine("x.c", "ghost", " 1/04/04"));
  testsupport::RunResult r = lockedlist();
  EXPECT_EQ(r.exitCode, kLockedlistReportNotWritten);
  EXPECT_EQ(r.out.find("has been written"), std::string::npos) << r.out;
  // The undo batch is held back together with the report: the check-out by ghost would have given
  // it a command, yet no file appears.
  EXPECT_FALSE(testsupport::pathExists(inWork("unco.bat")));
}

// Neither a listing nor a database is written here, so there are no check-outs to show. The run
// still counts as completed and gives advice in place of the entries.
TEST_F(Lockedlist, NoCheckedOutFiles) {
  testsupport::RunResult r = lockedlist();
  EXPECT_EQ(r.exitCode, kLockedlistCompleted);
  const char* advice[] = {"No checked out files were found.",
                          "This could be the case if the database has had no activity.",
                          "It could also be the case that :",
                          "- Data_Path in vault.ini in the Vault installation ..vault\\data tree",
                          "  does not point to the vault database : ",
                          "  e.g Data_Path = j:\\test\\databases\\minibase\\data",
                          "OR",
                          "- You are running WebDev and Data_Path in the vault.ini in the",
                          "  Web Server does not point to the Vault database",
                          "Refer to the vaulttools README for more information."};
  // In the report each advice line has a line feed before and after it, which leaves an empty line
  // above each one. The console text further down breaks the same sentences differently: some
  // follow the line before without a gap, and each begins with a blank.
  std::string inReport;
  for (const char* text : advice) inReport += std::string("\n") + text + "\n";
  EXPECT_EQ(report(), crlf(kReportHead + inReport));
  EXPECT_EQ(undo(), "");
  EXPECT_EQ(r.out.substr(r.out.find("\n\n Vault checked")),
            "\n\n Vault checked out report has been written to lockedlist.txt."
            "\n\n No checked out files were found.\n This could be the case if the database has had no activity."
            "\n\n It could also be the case that :"
            "\n\n - Data_Path in vault.ini in the Vault installation ..vault\\data tree"
            "\n   does not point to the vault database : \n   e.g Data_Path = j:\\test\\databases\\minibase\\data"
            "\n\n OR\n\n - You are running WebDev and Data_Path in the vault.ini in the"
            "\n   Web Server does not point to the Vault database"
            "\n\n Refer to the vaulttools README for more information.\n\n lockedlist completed.\n");
}

TEST_F(Lockedlist, UsersAreReadAsRecordsNotByASearchForTheirLetters) {
  // Two of the names hold the letters UU, one at its start and one in the middle. A search of the
  // file's bytes for those letters would stop inside the names, while reading record by record
  // gives exactly three users.
  fixturedb::writeUserFile(path("data"), {{"UUgly"}, {"bUUb"}, {"carol"}});
  writeListing("status.txt", "$/A:\r\n" + statusLine("x.c", "carol", " 1/04/04"));
  testsupport::RunResult r = lockedlist();
  EXPECT_EQ(r.exitCode, kLockedlistCompleted);
  EXPECT_NE(r.out.find("\n User 1 UUgly\n User 2 bUUb\n User 3 carol\n\n um.dat processing completed : 3 user"),
            std::string::npos)
      << r.out;
  // carol comes last in the file, so the empty undo batch shows that she was still found as a
  // listed user after the two other names.
  EXPECT_EQ(undo(), "");
}

TEST_F(Lockedlist, WholeFileIsRead) {
  // Users beyond the first 512 KiB of the file.
  std::string hu(600000, '\0');
  // The data of this record alone takes 600000 bytes, which is more than 512 KiB (524288 bytes),
  // so both user records that follow lie beyond that mark.
  hu[0] = 2;
  std::string bytes = fixturedb::logFileHeader(0) + fixturedb::record("HU", hu) + fixturedb::uuRecord({"far"}) +
                      fixturedb::uuRecord({"farther"});
  fixturedb::writeBytes(path("data/um.dat"), bytes);
  // The check-out belongs to the user in the last record. Had reading stopped early, farther would
  // count as not listed and the undo batch would hold a command.
  writeListing("status.txt", "$/A:\r\n" + statusLine("x.c", "farther", " 1/04/04"));
  testsupport::RunResult r = lockedlist();
  EXPECT_EQ(r.exitCode, kLockedlistCompleted);
  EXPECT_NE(r.out.find("\n User 1 far\n User 2 farther\n"), std::string::npos);
  EXPECT_EQ(undo(), "");
}

TEST_F(Lockedlist, UserFileWithFewerRecordsThanItsCountIsNotRead) {
  // The count given here is 3 while only two records follow. The program refuses such a file
  // instead of going on with the two, because a user missing from the list would have their
  // check-outs taken for those of an unknown user.
  fixturedb::writeBytes(path("data/um.dat"), fixturedb::userFile({{"alice"}, {"bob"}}, 3));
  testsupport::RunResult r = lockedlist();
  EXPECT_EQ(r.exitCode, kLockedlistUserFileNotRead);
  EXPECT_EQ(r.out.substr(r.out.rfind("\n Error")),
            "\n Error reading file [" + platform::joinPath(path("data"), "um.dat") + "] into memory");
}

// A file of no bytes is told apart from a damaged one: it gives zero users, and the run goes on to
// the listing and completes.
TEST_F(Lockedlist, EmptyUserFileHoldsNoUsersAndTheRunGoesOn) {
  fixturedb::writeBytes(path("data/um.dat"), "");
  testsupport::RunResult r = lockedlist();
  EXPECT_EQ(r.exitCode, kLockedlistCompleted);
  EXPECT_NE(r.out.find("\n\n um.dat processing completed : 0 user records found\n"), std::string::npos) << r.out;
}

// The table takes 1023 users: the first run has exactly that many and completes. One more user
// ends the second run with kLockedlistUserTableFull, and the message then names 1024.
TEST_F(Lockedlist, UserTableLimit) {
  std::vector<fixturedb::UserFields> users;
  for (int i = 1; i <= 1023; ++i) users.push_back({"user" + std::to_string(i)});
  fixturedb::writeUserFile(path("data"), users);
  EXPECT_EQ(lockedlist().exitCode, kLockedlistCompleted);
  users.push_back({"user1024"});
  fixturedb::writeUserFile(path("data"), users);
  testsupport::RunResult r = lockedlist();
  EXPECT_EQ(r.exitCode, kLockedlistUserTableFull);
  EXPECT_EQ(r.out.substr(r.out.rfind("\n ERROR")), "\n ERROR : Vault User Table limit [1024] exceeded");
}

TEST_F(Lockedlist, MissingUserFile) {
  // A data directory whose path begins with "/h" or "/?" is a path, not a
  // request for the usage text.
  for (const std::string& directory : {path("nowhere"), std::string("/home/vaulttools-nowhere/data"),
                                       std::string("/Hvaulttools-nowhere"), std::string("/?vaulttools-nowhere")}) {
    // The usage test passes /?, /H and -h as whole arguments and gets the usage text. Here such
    // letters only begin a longer argument, which must be taken as a directory, as the path in the
    // message shows.
    testsupport::RunResult r = run(kLockedlistProgram, {directory});
    EXPECT_EQ(r.exitCode, kLockedlistUserFileNotOpened) << directory;
    EXPECT_EQ(r.out, "\n Unable to open [" + platform::joinPath(directory, "um.dat") + "]\n");
  }
  // A FIFO in the place of um.dat is refused at once, not waited on for a writer.
  testsupport::makeDirectories(path("fifo"));
  // FIFOs are POSIX only.
  if (testsupport::kPosix &&
      testsupport::runProgram("/usr/bin/mkfifo", {path("fifo/um.dat")}, path("fifo")).exitCode == 0) {
    // Opening a FIFO for reading normally blocks until a writer comes, so a program that opened
    // um.dat without checking would hang here. Where mkfifo is missing or fails, this part is
    // passed over.
    testsupport::RunResult r = run(kLockedlistProgram, {path("fifo")});
    EXPECT_EQ(r.exitCode, kLockedlistUserFileNotOpened);
    EXPECT_EQ(r.out, "\n Unable to open [" + platform::joinPath(path("fifo"), "um.dat") + "]\n");
  }
}

struct UndoCase {
  const char* name;
  // Path, user and password are given as plain text; doubling and escaping are the work of
  // undoCheckoutLine.
  std::string path;
  std::string user;
  std::string password;
  const char* line;   // null: no command, a rem line stands in its place
};

// Calls undoCheckoutLine directly, without a client or a working directory, so a failure points at
// the quoting rules alone.
class UndoCheckoutLine : public ::testing::TestWithParam<UndoCase> {};

TEST_P(UndoCheckoutLine, CommandInterpreterRules) {
  const UndoCase& c = GetParam();
  std::optional<std::string> line = undoCheckoutLine(c.path, c.user, c.password);
  // The line is dereferenced only when the expectation fails, and it fails only when there is a
  // line, so an empty optional is not read.
  if (c.line == nullptr) {
    EXPECT_FALSE(line.has_value()) << *line;
  } else {
    // A missing line is compared as "(none)", which fails with a readable message instead of
    // reading an empty optional.
    EXPECT_EQ(line.value_or("(none)"), c.line);
  }
}

// The path stands between double quotes, where & | < > ^ and parentheses are plain text. User and
// password stand outside and need a caret before each of them: (p<q>^) becomes ^(p^<q^>^^^). A
// percent sign is doubled in both places, as quotes do not stop its expansion. A backslash before
// the closing quote is doubled, or the called program would read an escaped quote; the one inside
// the path stays single. The NUL case gives its length of 5, since the string would otherwise end
// at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, UndoCheckoutLine,
    ::testing::Values(
        UndoCase{"Plain", "$/A/b.c", "ghost", "wren", "ss undocheckout \"$/A/b.c\" -Yghost,wren\n"},
        UndoCase{"BlanksInThePathStayQuoted", "$/A B/c d.txt", "ghost", "wren",
                 "ss undocheckout \"$/A B/c d.txt\" -Yghost,wren\n"},
        UndoCase{"PercentDoubledEverywhere", "$/100%/%PATH%.c", "u%1", "p%",
                 "ss undocheckout \"$/100%%/%%PATH%%.c\" -Yu%%1,p%%\n"},
        UndoCase{"InterpreterCharactersInsideQuotesStand", "$/A&B|C<D>E^F(G).c", "ghost", "wren",
                 "ss undocheckout \"$/A&B|C<D>E^F(G).c\" -Yghost,wren\n"},
        UndoCase{"InterpreterCharactersOutsideQuotesEscaped", "$/a.c", "x&y|z", "(p<q>^)",
                 "ss undocheckout \"$/a.c\" -Yx^&y^|z,^(p^<q^>^^^)\n"},
        UndoCase{"CommandSubstitutionIsText", "$/$(rm x)/`id`.c", "ghost", "wren",
                 "ss undocheckout \"$/$(rm x)/`id`.c\" -Yghost,wren\n"},
        UndoCase{"BackslashBeforeTheClosingQuoteDoubled", "$/A\\b\\", "ghost", "wren",
                 "ss undocheckout \"$/A\\b\\\\\" -Yghost,wren\n"},
        UndoCase{"QuoteInThePath", "$/a\" & del *.* & \".c", "ghost", "wren", nullptr},
        UndoCase{"CarriageReturnInThePath", "$/a\rb.c", "ghost", "wren", nullptr},
        UndoCase{"LineFeedInThePath", "$/a\nss cp $/", "ghost", "wren", nullptr},
        UndoCase{"NulInThePath", std::string("$/a\0b", 5), "ghost", "wren", nullptr},
        UndoCase{"QuoteInTheUser", "$/a.c", "gh\"ost", "wren", nullptr},
        UndoCase{"BlankInThePassword", "$/a.c", "ghost", "two words", nullptr},
        UndoCase{"QuoteInThePassword", "$/a.c", "ghost", "wr\"en", nullptr}),
    [](const ::testing::TestParamInfo<UndoCase>& info) { return std::string(info.param.name); });

// One check-out line and the line the report and the console give it, byte
// for byte: a NUL ends the text of the field it stands in.
struct CheckoutCase {
  const char* name;
  // Given without a line end, which the test adds; the check-out brings its own from statusLine.
  std::string header;
  std::string checkout;
  std::string reported;
};

// A string object of length one. Joined with +, it keeps the text that follows the NUL, whereas a
// literal with a NUL inside would be cut there when it is turned into a string.
const std::string kNul(1, '\0');

class LockedlistCheckoutLines : public Lockedlist, public ::testing::WithParamInterface<CheckoutCase> {};

TEST_P(LockedlistCheckoutLines, AreReportedByTheirColumns) {
  writeListing("status.txt", GetParam().header + "\r\n" + GetParam().checkout);
  testsupport::RunResult r = lockedlist();
  EXPECT_EQ(r.exitCode, kLockedlistCompleted) << r.out << r.err;
  // In the report the entry must begin a line. On the console it must follow the waiting text
  // directly, with no line feed between the two.
  EXPECT_NE(report().find(crlf("\n" + GetParam().reported)), std::string::npos) << report();
  EXPECT_NE(r.out.find("Waiting for Vault." + GetParam().reported), std::string::npos) << r.out;
}

// The NUL cases show which fields are padded again. The file field is taken with its trailing
// blanks, so a NUL after "ab" cuts those off too and the line ends right there. The user is cut to
// "gh" and then filled up to 20 columns, and a date that opens with a NUL leaves eight blanks, so
// the project stays in its column. In the project the text after the NUL is dropped and the file
// follows as usual.
INSTANTIATE_TEST_SUITE_P(
    Fields, LockedlistCheckoutLines,
    ::testing::Values(
        CheckoutCase{"UserNotListed", "$/A:", statusLine("x.c", "ghost", " 1/04/04"),
                     entry("[N]", "ghost", " 1/04/04", "$/A", "x.c")},
        CheckoutCase{"UserListed", "$/A/B:", statusLine("x.c", "alice", "12/31/03"),
                     entry("", "alice", "12/31/03", "$/A/B", "x.c")},
        CheckoutCase{"UserCutShortBeginsOneListedUser", "$/A:", statusLine("x.c", "longusername_01", " 1/04/04"),
                     entry("", "longusername_0", " 1/04/04", "$/A", "x.c")},
        CheckoutCase{"FileFieldFull", "$/A:", statusLine("a_name_of_19_chars", "ghost", " 1/04/04"),
                     entry("[N]", "ghost", " 1/04/04", "$/A", "a_name_of_19_chars")},
        CheckoutCase{"NulInTheFileField", "$/A:", statusLine("ab" + kNul + "cd.c", "ghost", " 1/04/04"),
                     "[N] ghost                 1/04/04 $/A/ab\n"},
        CheckoutCase{"NulInTheUser", "$/A:", statusLine("x.c", "gh" + kNul + "st", " 1/04/04"),
                     "[N] gh                    1/04/04 $/A/x.c                \n"},
        CheckoutCase{"NulInTheProject", "$/P" + kNul + "Q:", statusLine("x.c", "ghost", " 1/04/04"),
                     "[N] ghost                 1/04/04 $/P/x.c                \n"},
        CheckoutCase{"NulOpensTheDate", "$/A:", statusLine("x.c", "ghost", kNul + "1/04/04"),
                     "[N] ghost                         $/A/x.c                \n"}),
    [](const ::testing::TestParamInfo<CheckoutCase>& info) { return std::string(info.param.name); });

// The program takes exactly one argument, so none at all and two are answered like the help
// switches, with the usage text and the same exit code.
TEST(LockedlistProgram, Usage) {
  testsupport::TempDir dir;
  const std::string usage =
      "\n lockedlist V1.4 syntax:\n\n lockedlist {PathToVaultData}\n\n Example:"
      "\n lockedlist \"C:\\Program Files\\Vault\\Data\"\n\n Output: lockedlist.txt\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"/?"}, {"-h"}, {"/H"}, {"a", "b"}}) {
    // Starts the built executable as a process of its own, unlike the fixture's run, which calls
    // the program in process.
    testsupport::RunResult r = testsupport::runProgram(testsupport::programPath("lockedlist"), args, dir.path());
    EXPECT_EQ(r.exitCode, kLockedlistUsage);
    EXPECT_EQ(r.out, testsupport::consoleLines(usage));
  }
}

// A FIFO under the report's name is not removed at the start as an earlier
// report is: the report's open refuses it, and it stays.
TEST_F(Lockedlist, ReportNameThatIsAFifoIsRefusedAndKept) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("FIFOs");
  writeListing("status.txt", "$/A/B:\r\n" + statusLine("main.c", "alice", " 1/15/04"));
  // Without the FIFO the run would just write a normal report, so the test stops here if mkfifo
  // fails.
  ASSERT_EQ(testsupport::runProgram("/usr/bin/mkfifo", {inWork("lockedlist.txt")}, work()).exitCode, 0);
  // A plain open of a FIFO for writing waits for a reader, and there is none here, so the program
  // has to refuse the name without such a wait for this call to return.
  testsupport::RunResult r = lockedlist();
  EXPECT_EQ(r.exitCode, kLockedlistReportNotWritten);
  EXPECT_NE(r.out.find("\n Pass 1 ERROR : Unable to generate output file lockedlist.txt"), std::string::npos) << r.out;
  // The type is checked as well as the name, because a regular file put in the FIFO's place would
  // also exist under it.
  EXPECT_TRUE(std::filesystem::is_fifo(inWork("lockedlist.txt")));
}

}  // namespace
}  // namespace clientreports

// monthtally: the journal line rules in a table, and whole runs on a server tree made by the fixture writer, compared with
// expected console texts and reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "journalreports/monthtally.h"
#include "platform/error.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "tools/fixturedb/fixturedb.h"
#include "tools/testsupport/testsupport.h"

namespace {

using namespace journalreports;
using testsupport::TempDirTest;


using testsupport::crlf;

// The size check comes first because size() is unsigned: with a text shorter than the tail the
// subtraction would wrap to a huge offset and compare() would throw. Such a text gives false.
bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Reads an expected text from the source tree, not from the test's directory. Console texts are
// compared as stored for in-process runs, while report texts go through crlf() first, because
// monthtally.txt has CR LF line ends.
std::string expected(const std::string& name) {
  return testsupport::readFile(testsupport::sourcePath("journalreports/tests/expected/" + name));
}

// Sets the name alone and leaves the other fields at their defaults. Order and duplicates are
// kept, which the test of a user repeated at the end of um.dat depends on.
std::vector<fixturedb::UserFields> usersNamed(const std::vector<std::string>& names) {
  std::vector<fixturedb::UserFields> users;
  for (const std::string& name : names) users.push_back(fixturedb::UserFields{name});
  return users;
}

// ---------------------------------------------------------------------------
// Journal lines.

struct LineCase {
  const char* name;
  const char* line;
  // When false, the test stops after checking that there is no record, so the numbers and the user
  // name of such a case are fillers that nothing compares.
  bool counted;
  // The hour is the one the record holds: 1 to 11 with "p" becomes 13 to 23, while 12 stays 12
  // with "a" as well as with "p".
  int month, day, year, hour, minute;
  const char* user;
  bool lineEnded = true;  // the line was read with its line end
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in a failure instead
// of the bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class MonthtallyJournalLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(MonthtallyJournalLine, GivesTheRecordOrNothing) {
  const LineCase& c = GetParam();
  std::optional<JournalRecord> record = parseJournalLine(c.line, c.lineEnded);
  // An assertion that ends the test, so that the fields below are not read from an optional that
  // is empty although the case expects a record.
  ASSERT_EQ(record.has_value(), c.counted);
  if (!record) return;
  EXPECT_EQ(record->user, c.user);
  EXPECT_EQ(record->month, c.month);
  EXPECT_EQ(record->day, c.day);
  EXPECT_EQ(record->year, c.year);
  EXPECT_EQ(record->hour, c.hour);
  EXPECT_EQ(record->minute, c.minute);
}

// The years show the century rule for two digits: 69 gives 2069 and 70 gives 1970. A year of four
// digits is taken as it is. For the times, 1:15p gives 13:15 and 11:59p gives 23:59. "099" with a
// line end behind it has four characters and is the year 99; without one it has three and gives
// 1999. A new case must set lineEnded to false if it stands for an unended last line.
INSTANTIATE_TEST_SUITE_P(
    Table, MonthtallyJournalLine,
    ::testing::Values(
        LineCase{"TwoDigitYear", "User: jdoe     Date:  7/04/03   Time:  9:05a", true, 7, 4, 2003, 9, 5, "jdoe"},
        LineCase{"FourDigitYear", "User: jdoe Date: 7/15/2003 Time: 12:30p", true, 7, 15, 2003, 12, 30, "jdoe"},
        LineCase{"FourDigitYearLast", "User: jdoe Time: 1:15p Date: 12/01/1999", true, 12, 1, 1999, 13, 15, "jdoe"},
        LineCase{"Year69IsThisCentury", "User: a Date: 5/01/69 Time: 8:00a", true, 5, 1, 2069, 8, 0, "a"},
        LineCase{"Year70IsTheLast", "User: a Date: 5/01/70 Time: 8:00a", true, 5, 1, 1970, 8, 0, "a"},
        LineCase{"TwoDigitYearLastOnTheLine", "User: a Time: 8:00a Date: 5/01/04", true, 5, 1, 2004, 8, 0, "a"},
        LineCase{"NoonStays12", "User: a Date: 1/01/04 Time: 12:30p", true, 1, 1, 2004, 12, 30, "a"},
        LineCase{"MidnightStays12", "User: a Date: 1/01/04 Time: 12:30a", true, 1, 1, 2004, 12, 30, "a"},
        LineCase{"Afternoon", "User: a Date: 1/01/04 Time: 11:59p", true, 1, 1, 2004, 23, 59, "a"},
        LineCase{"LeadingAndDoubleBlanks", "  User:   a   Date:   1/02/04", true, 1, 2, 2004, 0, 0, "a"},
        LineCase{"NoTimeGivesMidnight", "User: a Date: 2/29/04", true, 2, 29, 2004, 0, 0, "a"},
        LineCase{"NoUser", "User:", false, 0, 0, 0, 0, 0, ""},
        LineCase{"NoUserOnlyBlanks", "User:    ", false, 0, 0, 0, 0, 0, ""},
        LineCase{"NoDate", "User: jdoe Time: 1:00p", false, 0, 0, 0, 0, 0, ""},
        LineCase{"Month13", "User: a Date: 13/01/04 Time: 8:00a", false, 0, 0, 0, 0, 0, ""},
        LineCase{"Month0", "User: a Date: 0/01/04 Time: 8:00a", false, 0, 0, 0, 0, 0, ""},
        LineCase{"FirstWordNotUser", "Version: User: jdoe Date: 7/04/03", false, 0, 0, 0, 0, 0, ""},
        LineCase{"UserWithoutBlank", "User:jdoe Date: 7/04/03", false, 0, 0, 0, 0, 0, ""},
        LineCase{"TabIsNoSeparator", "User:\tjdoe Date: 7/04/03", false, 0, 0, 0, 0, 0, ""},
        LineCase{"LowerCaseKeyword", "user: jdoe Date: 7/04/03", false, 0, 0, 0, 0, 0, ""},
        LineCase{"PathLine", "$/Src/main.c", false, 0, 0, 0, 0, 0, ""},
        // An hour outside 1 to 12 makes the line one that cannot be used.
        LineCase{"Hour0", "User: a Date: 1/01/04 Time: 0:15a", false, 0, 0, 0, 0, 0, ""},
        LineCase{"Hour13", "User: a Date: 1/01/04 Time: 13:00p", false, 0, 0, 0, 0, 0, ""},
        LineCase{"HourBeyond32Bits", "User: a Date: 1/01/04 Time: 99999999999:00p", false, 0, 0, 0, 0, 0, ""},
        LineCase{"LargestHour", "User: a Date: 1/01/04 Time: 2147483647:00p", false, 0, 0, 0, 0, 0, ""},
        // The line end behind a year counts as one of its characters only
        // when the line has one.
        LineCase{"ThreeCharacterYearWithLineEnd", "User: a Date: 5/01/099", true, 5, 1, 99, 0, 0, "a"},
        LineCase{"ThreeCharacterYearUnended", "User: a Date: 5/01/099", true, 5, 1, 1999, 0, 0, "a", false},
        LineCase{"TwoDigitYearUnended", "User: a Date: 5/01/04", true, 5, 1, 2004, 0, 0, "a", false},
        // The line end stays in the last word: a "Time:" or "Date:" there is
        // a time of hour 0, and the line is skipped; without a line end the
        // word is passed over as anywhere else on the line.
        LineCase{"TimeWordLastWithLineEnd", "User: a Date: 1/01/04 Time:", false, 0, 0, 0, 0, 0, ""},
        LineCase{"DateWordLastWithLineEnd", "User: a Time: 8:00a 1/01/04 Date:", false, 0, 0, 0, 0, 0, ""},
        LineCase{"TimeWordLastUnended", "User: a Date: 1/01/04 Time:", true, 1, 1, 2004, 0, 0, "a", false},
        LineCase{"TimeWordBeforeTrailingBlank", "User: a Date: 1/01/04 Time: ", true, 1, 1, 2004, 0, 0, "a"}));

// With a start in July 2003, months 7 to 12 belong to 2003 and months 1 to 6 to 2004. A start in
// January keeps the twelve months in one year. The last check crosses the century: January after a
// start in February 1999 is in 2000 and shows as "00", with its leading zero.
TEST(MonthtallyLabels, MonthNameAndTheYearOfItsColumn) {
  EXPECT_EQ(formatMonthColumnLabel(7, 7, 2003), "Jul-03");
  EXPECT_EQ(formatMonthColumnLabel(12, 7, 2003), "Dec-03");
  EXPECT_EQ(formatMonthColumnLabel(1, 7, 2003), "Jan-04");
  EXPECT_EQ(formatMonthColumnLabel(6, 7, 2003), "Jun-04");
  EXPECT_EQ(formatMonthColumnLabel(1, 1, 2004), "Jan-04");
  EXPECT_EQ(formatMonthColumnLabel(12, 1, 1999), "Dec-99");
  EXPECT_EQ(formatMonthColumnLabel(1, 2, 1999), "Jan-00");
}

// ---------------------------------------------------------------------------
// Whole runs.

class MonthtallyRun : public TempDirTest {
 protected:
  // A name under the test's directory, written with "/" and joined in the
  // system's form, as the program shows the paths it joins.
  std::string path(const std::string& name) const { return TempDirTest::path(testsupport::nativePath(name)); }
  // A server tree with um.dat, and the journal in its own directory.
  void makeServer(const std::vector<std::string>& users, const std::string& journal) {
    // um.dat ends up in server/data, where several tests replace it with bytes of their own after
    // this call. Those tests still need the call for the directories and the journal.
    fixturedb::ServerTree tree;
    tree.users = usersNamed(users);
    fixturedb::writeServerTree(tree, path("server"));
    testsupport::makeDirectories(path("journal"));
    testsupport::writeFile(path("journal/transaction.log"), journal);
    // The program writes its report into its working directory, so it gets one apart from its
    // input files.
    testsupport::makeDirectories(path("run"));
  }
  // Runs the program inside the test process, which lets a fixed clock or an injected fault reach
  // it. Each call replaces the texts of the streams, so out_ and err_ hold the output of the
  // latest run and must be checked before the next one.
  int run(const std::vector<std::string>& args) {
    const testsupport::RunResult result = testsupport::runInProcess(kMonthtallyProgram, args, path("run"));
    out_.str(result.out);
    err_.str(result.err);
    return result.exitCode;
  }
  int runPeriod(const std::string& option) { return run({option, path("server/data"), path("journal")}); }
  std::string report() { return testsupport::readFile(path("run/monthtally.txt")); }
  bool reportExists() { return testsupport::pathExists(path("run/monthtally.txt")); }
  // The usage text that follows any message about a wrong argument. The version in it has to agree
  // with the one in kMonthtallyProgram.
  std::string usage() {
    return "\n monthtally V1.5 syntax:\n"
           "\n monthtally -Ummccyy PathToVaultDataDirectory PathToTransactionLogDirectory\n"
           "\n           ^"
           "\n           :.. Start month and Year for analysis"
           "\n\n Example:"
           "\n monthtally -U012000 s:\\vault\\data \"e:\\program files\\vault\"\n";
  }
  std::ostringstream out_, err_;
};

// Read with a start in July 2003, the period ends with June 2004. The line of 6/30/04 falls in its
// last month, the one of 7/01/04 just behind it, and those of 2001 and 2002 before it. newbie and
// averyveryverylongusername are not among the users the tests put into um.dat. The lines with
// month 13, without a name, without a date or with "Version:" in front give no record. The last
// line ends in LF alone, the others in CR LF.
const char kPeriodJournal[] =
    "Journal of the database\r\n"
    "User: jdoe     Date:  7/04/03   Time:  9:05a\r\n"
    "$/Src/main.c\r\n"
    "User: jdoe     Date:  7/15/2003 Time: 12:30p\r\n"
    "User: msmith   Date: 12/31/03   Time: 12:30a\r\n"
    "User: admin    Date:  1/02/04   Time:  1:15p\r\n"
    "User: newbie   Date:  6/30/04   Time: 11:59p\r\n"
    "User: jdoe     Date:  7/01/04   Time: 10:00a\r\n"
    "User: jdoe     Date:  1/05/05   Time: 10:00a\r\n"
    "User: msmith   Date:  3/10/02   Time:  8:00a\r\n"
    "User: msmith   Date:  3/11/01   Time:  8:00a\r\n"
    "User: admin    Date:  5/01/70   Time:  8:00a\r\n"
    "User: admin    Date:  5/01/69   Time:  8:00a\r\n"
    "User: admin    Date: 13/01/04   Time:  8:00a\r\n"
    "User:\r\n"
    "User: jdoe Time: 1:00p\r\n"
    "Version: User: jdoe Date: 7/04/03\r\n"
    "User: newbie   Date:  8/01/2003 Time:  3:00p\r\n"
    "User: averyveryverylongusername Date: 9/09/03 Time: 9:09a\r\n"
    "User: jdoe Date: 2/29/04\n";

TEST_F(MonthtallyRun, PeriodReportAndConsoleWhole) {
  makeServer({"admin", "jdoe", "msmith", "bwayne"}, kPeriodJournal);
  // The report carries the date and time of the run, so a comparison of the whole text needs a
  // fixed clock. 1797480306 is 04:05:06 UTC on 17 December 2026, and the local time given beside
  // it shows the same moment.
  testsupport::ScopedClock clock(1797480306, testsupport::localTimeOf(2026, 12, 17, 4, 5, 6, 4));
  EXPECT_EQ(runPeriod("-U072003"), kMonthtallyDone);
  EXPECT_EQ(out_.str(), expected("period.console"));
  EXPECT_EQ(report(), crlf(expected("period.report")));
  // A run that succeeds leaves no temporary file beside the report.
  EXPECT_FALSE(testsupport::pathExists(path("run/monthtally.txt.tmp")));
  EXPECT_EQ(err_.str(), "");
}

// A last journal line without a line end is read as it stands: its three
// characters of year are a two-digit year of the last century.
TEST_F(MonthtallyRun, AnUnendedLastLineIsReadWithoutALineEnd) {
  makeServer({"jdoe"}, "User: jdoe Date: 5/01/04 Time: 1:00a\nUser: jdoe Date: 5/01/099");
  // The period is May 1999 to April 2000. The first line is of 2004 and lies outside it, so the
  // count of 1 in the first column can come from the unended line alone.
  EXPECT_EQ(runPeriod("-U051999"), kMonthtallyDone);
  EXPECT_NE(out_.str().find(" 5/ 1/1999  0: 0 jdoe            \n"), std::string::npos) << out_.str();
  EXPECT_EQ(out_.str().find("Reading-discarding"), std::string::npos) << out_.str();
  EXPECT_NE(report().find("    jdoe                        1        0"), std::string::npos) << report();
}

// A "Time:" or "Date:" that ends a line keeps the line end and is read as a
// time of hour 0: that line is skipped as any other whose hour is outside 1
// to 12; the unended last line is read as it stands and counted.
TEST_F(MonthtallyRun, BuiltProgramSkipsALineEndingInTheWordTimeOrDate) {
  makeServer({"jdoe"},
             "User: jdoe Date: 5/01/04 Time: 1:00a\r\n"
             "User: jdoe Date: 5/02/04 Time:\r\n"
             "User: jdoe Time: 2:00a 5/03/04 Date:\n"
             "User: jdoe Date: 5/04/04 Time:");
  // Runs the built executable as a process of its own, so the path from main to the console is
  // covered too. Its output is therefore compared through consoleLines().
  const testsupport::RunResult result = testsupport::runProgram(
      testsupport::programPath("monthtally"), {"-U052004", path("server/data"), path("journal")}, path("run"));
  EXPECT_EQ(result.exitCode, kMonthtallyDone) << result.err;
  EXPECT_NE(result.out.find(testsupport::consoleLines(" 5/ 1/2004  1: 0 jdoe            \n")), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find(" 5/ 2/2004"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find(" 5/ 3/2004"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(testsupport::consoleLines(" 5/ 4/2004  0: 0 jdoe            \n")), std::string::npos) << result.out;
  // The 2 stands for 5/01 and 5/04. The lines of 5/02 and 5/03 each end in a bare keyword with a
  // line end and add nothing.
  EXPECT_NE(report().find("    jdoe                        2        0"), std::string::npos) << report();
}

TEST_F(MonthtallyRun, StartInJanuaryCountsOneCalendarYear) {
  makeServer({"jdoe"},
             "User: jdoe Date: 1/01/04 Time: 1:00a\n"
             "User: jdoe Date: 12/31/04 Time: 1:00a\n"
             "User: jdoe Date: 1/01/05 Time: 1:00a\n");
  testsupport::ScopedClock clock(1797480306, testsupport::localTimeOf(2026, 12, 17, 4, 5, 6, 4));
  // The option letter is accepted in lower case too; the other runs use "-U".
  EXPECT_EQ(runPeriod("-u012004"), kMonthtallyDone);
  const std::string text = report();
  EXPECT_NE(text.find("Jan-04   Feb-04   Mar-04   Apr-04   May-04   Jun-04   Jul-04   Aug-04   Sep-04   Oct-04"
                      "   Nov-04   Dec-04     TOTAL\r\n"),
            std::string::npos)
      << text;
  // The lines of 1/01/04 and 12/31/04 fill the first and the last column and make the total 2. The
  // line of 1/01/05 lies one day behind the period and is left out.
  EXPECT_NE(text.find("    jdoe                        1        0        0        0        0        0        0        0"
                      "        0        0        0        1         2\r\n"),
            std::string::npos)
      << text;
  // No user came from the journal alone: the report ends with the user counts.
  EXPECT_TRUE(endsWith(text, "\r\nTotal Number of current users 1\r\nTotal Number of all users 1\r\n")) << text;
}

TEST_F(MonthtallyRun, LastUserRepeatedAtTheEndOfUmDatIsDropped) {
  makeServer({}, "");
  // The last record has the same name as the one before it. It is still announced as user 3 and
  // dropped afterwards, which is why the console shows "Added user 3" and then a count of 2.
  std::string bytes = fixturedb::userFile(usersNamed({"admin", "jdoe", "jdoe"}));
  fixturedb::writeBytes(path("server/data/um.dat"), bytes);
  EXPECT_EQ(runPeriod("-U012004"), kMonthtallyDone);
  EXPECT_NE(out_.str().find("\nAdded user 3 jdoe\n\num.dat processing completed : 2 user records found\n"),
            std::string::npos)
      << out_.str();
  EXPECT_NE(report().find("\r\nTotal Number of current users 2\r\nTotal Number of all users 2\r\n"), std::string::npos);

  // A single user is compared with "TOTALS".
  fixturedb::writeBytes(path("server/data/um.dat"), fixturedb::userFile(usersNamed({"TOTALS"})));
  EXPECT_EQ(runPeriod("-U012004"), kMonthtallyDone);
  EXPECT_NE(out_.str().find("processing completed : 0 user records found"), std::string::npos) << out_.str();
}

TEST_F(MonthtallyRun, UsersBeyondTheFirst56000BytesAreRead) {
  makeServer({}, "User: lateuser Date: 3/03/04 Time: 3:03p\n");
  // The HU record's data is long: the users' records lie far behind it.
  std::string hu(60000, '\0');
  hu[0] = 2;
  std::string bytes = fixturedb::logFileHeader(0) + fixturedb::record("HU", hu) +
                      fixturedb::uuRecord(fixturedb::UserFields{"admin"}) +
                      fixturedb::uuRecord(fixturedb::UserFields{"lateuser"});
  fixturedb::writeBytes(path("server/data/um.dat"), bytes);
  EXPECT_EQ(runPeriod("-U012004"), kMonthtallyDone);
  EXPECT_NE(out_.str().find("\nAdded user 2 lateuser"), std::string::npos) << out_.str();
  const std::string text = report();
  EXPECT_NE(text.find("\r\n    lateuser "), std::string::npos) << text;
  // lateuser also occurs in the journal and would get a row from there in any case. The missing
  // "[N]" is what proves that the row came from um.dat.
  EXPECT_EQ(text.find("[N]"), std::string::npos) << text;
}

TEST_F(MonthtallyRun, UsersAreReadAsRecordsNotByASearchForTheirLetters) {
  // The names hold "UU" at the start and in the middle. Each must give one user with its full
  // name, and the journal's bUUb must find the existing row, so that no "[N]" appears.
  makeServer({"UUgly", "bUUb", "carol"}, "User: bUUb Date: 3/03/04 Time: 3:03p\n");
  EXPECT_EQ(runPeriod("-U012004"), kMonthtallyDone);
  EXPECT_NE(out_.str().find("\nAdded user 1 UUgly\nAdded user 2 bUUb\nAdded user 3 carol\n\num.dat processing "
                            "completed : 3 user records found\n"),
            std::string::npos)
      << out_.str();
  EXPECT_EQ(report().find("[N]"), std::string::npos) << report();
}

TEST_F(MonthtallyRun, UmDatWhoseRecordsCannotBeReadIsExit4) {
  makeServer({}, "");
  fixturedb::writeBytes(path("server/data/um.dat"), fixturedb::userFile(usersNamed({"alice", "bob"}), 3));
  EXPECT_EQ(runPeriod("-U012004"), kMonthtallyUserFileRead);
  // Compares from the scan message to the end of the output, so that nothing may follow the error.
  // If the message were missing, find() would give npos and substr() would throw, which GoogleTest
  // reports as a failure.
  EXPECT_EQ(out_.str().substr(out_.str().find("\num.dat file read in")),
            "\num.dat file read in. Commencing user extract scan\nError reading file [" +
                path("server/data/um.dat") + "] into memory");
}

TEST_F(MonthtallyRun, EmptyUmDatHoldsNoUsersAndTheRunGoesOn) {
  makeServer({}, "User: jdoe Date: 3/03/04\n");
  fixturedb::writeBytes(path("server/data/um.dat"), "");
  // A file of zero bytes is not a read error: the run ends with 0, and jdoe, known from the
  // journal alone, does not count among the current users.
  EXPECT_EQ(runPeriod("-U012004"), kMonthtallyDone);
  EXPECT_NE(report().find("Total Number of current users 0"), std::string::npos) << report();
}

TEST_F(MonthtallyRun, UserTableLimitInUmDat) {
  std::vector<std::string> users;
  // The table has 500 rows and "TOTALS" takes one, so 499 users just fit. The 500th user, added
  // below, is the first that does not.
  for (int i = 1; i <= 499; ++i) users.push_back("user" + std::to_string(i));
  makeServer(users, "User: user499 Date: 3/03/04\n");
  EXPECT_EQ(runPeriod("-U012004"), kMonthtallyDone);
  EXPECT_NE(report().find("Total Number of all users 499"), std::string::npos);

  users.push_back("user500");
  fixturedb::writeBytes(path("server/data/um.dat"), fixturedb::userFile(usersNamed(users)));
  // An earlier report is put in place to show that a run stopped by a full table leaves it
  // untouched.
  testsupport::writeFile(path("run/monthtally.txt"), "earlier report");
  EXPECT_EQ(runPeriod("-U012004"), kMonthtallyUserTableFull);
  const std::string console = out_.str();
  EXPECT_TRUE(endsWith(console, "\nAdded user 499 user499\nERROR : Vault User Table limit [500] exceeded")) << console;
  EXPECT_EQ(report(), "earlier report");
}

TEST_F(MonthtallyRun, UserTableLimitForUsersOfTheJournal) {
  // 498 users and the "TOTALS" row leave one row free. stranger1 takes it, and the second line of
  // stranger1 uses the same row again. stranger2 then needs a row that does not exist.
  std::vector<std::string> users;
  for (int i = 1; i <= 498; ++i) users.push_back("user" + std::to_string(i));
  makeServer(users,
             "User: stranger1 Date: 3/03/04 Time: 3:03p\n"
             "User: user1 Date: 3/03/04 Time: 3:03p\n"
             "User: stranger1 Date: 3/04/04 Time: 3:03p\n"
             "User: stranger2 Date: 3/05/04 Time: 3:03p\n"
             "User: user2 Date: 3/06/04 Time: 3:03p\n");
  EXPECT_EQ(runPeriod("-U012004"), kMonthtallyUserTableFull);
  const std::string console = out_.str();
  // The last journal line shown is the second one of stranger1, with 3:03p as 15: 3. The run stops
  // at stranger2, so user2 behind it is not listed.
  EXPECT_TRUE(endsWith(console, " 3/ 4/2004 15: 3 stranger1       \n\nERROR : Vault User Table limit [500] exceeded"))
      << console;
  EXPECT_FALSE(reportExists());
  // No temporary file may remain either, although the run had already begun to read the journal.
  EXPECT_FALSE(testsupport::pathExists(path("run/monthtally.txt.tmp")));
}

struct ArgumentCase {
  const char* name;
  std::vector<std::string> args;
  std::string message;   // before the usage text
};

void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter without a second ::testing::Test base. TestWithParam would
// bring one in beside that of MonthtallyRun and make the base ambiguous.
class MonthtallyArguments : public MonthtallyRun, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(MonthtallyArguments, UsageWithExitCode1) {
  const ArgumentCase& c = GetParam();
  // The working directory is enough here. The arguments are refused before a file is opened, so
  // the paths "d" and "j" in the cases need not exist.
  testsupport::makeDirectories(path("run"));
  EXPECT_EQ(run(c.args), kMonthtallyUsage);
  EXPECT_EQ(out_.str(), c.message + usage());
  EXPECT_FALSE(reportExists());
}

// With fewer than three arguments the usage text comes without a message. The month is judged
// before the year, and an option not of the form -U gets the month message as well: "X012004"
// holds a valid month and year but is refused for its beginning. "-U01200" passes with month 01
// and fails on the year, of which three digits are left.
INSTANTIATE_TEST_SUITE_P(
    Table, MonthtallyArguments,
    ::testing::Values(
        ArgumentCase{"None", {}, ""},
        ArgumentCase{"TwoArguments", {"-U012004", "data"}, ""},
        ArgumentCase{"Month0", {"-U002004", "d", "j"}, "\nInvalid Usage start date month parameter"},
        ArgumentCase{"Month13", {"-U132004", "d", "j"}, "\nInvalid Usage start date month parameter"},
        ArgumentCase{"Year1989", {"-U011989", "d", "j"}, "\nInvalid Usage start date year parameter"},
        ArgumentCase{"YearCut", {"-U01200", "d", "j"}, "\nInvalid Usage start date year parameter"},
        ArgumentCase{"NotAnOption", {"X012004", "d", "j"}, "\nInvalid Usage start date month parameter"},
        ArgumentCase{"OtherLetter", {"-M012004", "d", "j"}, "\nInvalid Usage start date month parameter"},
        ArgumentCase{"PathFirst", {"/srv/vault/data", "d", "j"}, "\nInvalid Usage start date month parameter"},
        ArgumentCase{"OptionAlone", {"-U", "d", "j"}, "\nInvalid Usage start date month parameter"}));

TEST_F(MonthtallyRun, MissingUmDatAndJournal) {
  makeServer({"jdoe"}, "");
  // The period line is shown before um.dat is opened, so it stands in front of the error.
  EXPECT_EQ(run({"-U012004", path("nowhere"), path("journal")}), kMonthtallyUserFileOpen);
  EXPECT_EQ(out_.str(), "\nAnalyse Usage starting with Month 1 Year 2004\n\nUnable to open [" +
                            path("nowhere/um.dat") + "]\n");
  // um.dat is read to its end before the journal is opened: the count of users, ending in "found",
  // comes before this error.
  EXPECT_EQ(run({"-U012004", path("server/data"), path("nowhere")}), kMonthtallyJournalOpen);
  EXPECT_NE(out_.str().find("found\n\nUnable to open [" + path("nowhere/transaction.log") + "]\n"), std::string::npos)
      << out_.str();
  EXPECT_FALSE(reportExists());
  // um.dat given as a directory cannot be opened either.
  testsupport::makeDirectories(path("dirs/um.dat"));
  EXPECT_EQ(run({"-U012004", path("dirs"), path("journal")}), kMonthtallyUserFileOpen);
  // Nor is a FIFO, um.dat or journal, which is refused at once rather than
  // waited on.
  testsupport::makeDirectories(path("fifo"));
  // A plain return instead of a skip, because the checks above have already run and their result
  // should stand.
  if (!testsupport::kPosix) return;   // FIFOs are POSIX only
  for (const char* file : {"fifo/um.dat", "fifo/transaction.log"}) {
    // A system on which mkfifo fails cannot make the test files, so the rest of the test is left
    // out without a failure.
    if (testsupport::runProgram("/usr/bin/mkfifo", {path(file)}, path("fifo")).exitCode != 0) return;
  }
  EXPECT_EQ(run({"-U012004", path("fifo"), path("journal")}), kMonthtallyUserFileOpen);
  EXPECT_EQ(run({"-U012004", path("server/data"), path("fifo")}), kMonthtallyJournalOpen);
  EXPECT_FALSE(reportExists());
}

TEST_F(MonthtallyRun, FileNamesInOtherCaseAreFound) {
  makeServer({"jdoe"}, "");
  std::rename(path("server/data/um.dat").c_str(), path("server/data/UM.DAT").c_str());
  // On a file system that tells case apart, the empty journal from makeServer would otherwise stay
  // beside the new one under the exact name.
  std::remove(path("journal/transaction.log").c_str());
  testsupport::writeFile(path("journal/TRANSACTION.LOG"), "User: jdoe Date: 1/01/04\n");
  EXPECT_EQ(runPeriod("-U012004"), kMonthtallyDone) << out_.str();
  EXPECT_NE(report().find("    jdoe                        1 "), std::string::npos);
}

TEST_F(MonthtallyRun, UmDatThatCannotBeReadIsExit4) {
  makeServer({"jdoe"}, "");
  // The file can be opened but each read fails, which separates exit code 4 from the 2 of a file
  // that cannot be opened. The fault lasts until the end of the test.
  platform::ScopedFault fault(testsupport::failEvery(platform::SysOp::Read, platform::err::io));
  EXPECT_EQ(runPeriod("-U012004"), kMonthtallyUserFileRead);
  EXPECT_EQ(out_.str().substr(out_.str().find("\nError")),
            "\nError reading file [" + path("server/data/um.dat") + "] into memory");
}

TEST_F(MonthtallyRun, JournalThatBreaksOffIsExit6WithoutAReport) {
  makeServer({"jdoe"}, "User: jdoe Date: 1/01/04\n");
  const std::string journal = path("journal/transaction.log");
  // Fails the reads of the journal alone. For other files and operations the Fault is returned as
  // constructed, so um.dat is read as usual and the run gets as far as the journal.
  platform::ScopedFault fault([journal](platform::SysOp op, const std::string& file) {
    platform::Fault fault;
    if (op == platform::SysOp::Read && file == journal) fault.error = platform::err::io;
    return fault;
  });
  EXPECT_EQ(runPeriod("-U012004"), kMonthtallyJournalOpen);
  // A failed read shares its exit code with a failed open; the wording "Error reading" tells the
  // two apart.
  EXPECT_TRUE(endsWith(out_.str(), "found\n\nError reading file [" + journal + "]\n")) << out_.str();
  EXPECT_FALSE(reportExists());
  EXPECT_FALSE(testsupport::pathExists(path("run/monthtally.txt.tmp")));
}

TEST_F(MonthtallyRun, ReportThatCannotBeCreatedIsExit7) {
  makeServer({"jdoe"}, "User: jdoe Date: 1/01/04\n");
  // A directory under the report's name stands in the way of the file.
  testsupport::makeDirectories(path("run/monthtally.txt"));
  EXPECT_EQ(runPeriod("-U012004"), kMonthtallyReportCreate);
  // The 6 is the length of "found\n", so the comparison starts right behind the user count. If
  // that text were missing, npos + 6 would wrap to 5 and the comparison would fail.
  EXPECT_EQ(out_.str().substr(out_.str().find("found\n") + 6), "\nUnable to open [monthtally.txt]\n");
}

// Another user's monthtally.txt in a sticky directory of another user's:
// the report could not be put in its place, so the run is refused at the
// open with 7, before it reads the journal, and the file stays as it was
// (run as an unprivileged user).
TEST_F(MonthtallyRun, ReportOfAnotherUsersInAStickyDirectoryIsExit7) {
  // Needs a directory prepared outside the test; without one the test is skipped, not failed.
  const std::optional<std::string> shared = testsupport::othersStickyDirectory();
  if (!shared) GTEST_SKIP() << testsupport::sharedDirectoryNeeded();
  makeServer({"jdoe"}, "User: jdoe Date: 1/01/04\n");
  ASSERT_TRUE(testsupport::plantOthersFile(*shared, "monthtally.txt"));
  const std::string before = testsupport::readFile(*shared + "/monthtally.txt");
  const testsupport::RunResult result = testsupport::runProgram(
      testsupport::programPath("monthtally"), {"-U012004", path("server/data"), path("journal")}, *shared);
  EXPECT_EQ(result.exitCode, kMonthtallyReportCreate);
  // The error follows the user count directly, with no journal listing between them, which shows
  // that the report is opened before the journal is read.
  EXPECT_TRUE(endsWith(result.out, testsupport::consoleLines("found\n\nUnable to open [monthtally.txt]\n")))
      << result.out;
  EXPECT_EQ(testsupport::readFile(*shared + "/monthtally.txt"), before);
  EXPECT_FALSE(testsupport::pathExists(*shared + "/monthtally.txt.tmp"));
}

TEST_F(MonthtallyRun, ReportThatCannotBeWrittenIsExit8AndLeavesTheEarlierOne) {
  makeServer({"jdoe"}, "User: jdoe Date: 1/01/04\n");
  testsupport::writeFile(path("run/monthtally.txt"), "earlier report");
  {
    // The inner block ends the fault before the results are examined, so the checks below run on
    // an undisturbed file system.
    platform::ScopedFault fault(testsupport::writesStallAfter(100));
    EXPECT_EQ(runPeriod("-U012004"), kMonthtallyReportWrite);
  }
  const std::string console = out_.str();
  EXPECT_EQ(console.substr(console.find("\nGenerating")),
            "\nGenerating Vault Usage Analysis report.\n\nUnable to write [monthtally.txt]\n");
  // The new text must not reach monthtally.txt until it is complete. A failed write therefore
  // leaves the earlier report in place and no temporary file beside it.
  EXPECT_EQ(report(), "earlier report");
  EXPECT_FALSE(testsupport::pathExists(path("run/monthtally.txt.tmp")));
}

TEST_F(MonthtallyRun, BuiltProgramRunsTheWholePeriod) {
  makeServer({"admin", "jdoe", "msmith", "bwayne"}, kPeriodJournal);
  testsupport::RunResult result = testsupport::runProgram(
      testsupport::programPath("monthtally"), {"-U072003", path("server/data"), path("journal")}, path("run"));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, testsupport::consoleLines(expected("period.console")));
  EXPECT_EQ(result.err, "");
  // The fixed clock of the in-process tests does not reach a separate process, so the report holds
  // the real time. The pattern finds it by its shape and puts the time of the expected text in its
  // place.
  const std::string masked = testsupport::maskPattern(
      report(), R"([A-Z][a-z]{2} [A-Z][a-z]{2} \d{2} \d{2}:\d{2}:\d{2} \d{4})", "Thu Dec 17 04:05:06 2026");
  EXPECT_EQ(masked, crlf(expected("period.report")));

  result = testsupport::runProgram(testsupport::programPath("monthtally"), {"-U132004", "d", "j"}, path("run"));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, testsupport::consoleLines("\nInvalid Usage start date month parameter" + usage()));
}

TEST_F(MonthtallyRun, TwoRunsInOneProcessGiveTheSameOutput) {
  makeServer({"admin", "jdoe", "msmith", "bwayne"}, kPeriodJournal);
  testsupport::ScopedClock clock(1797480306, testsupport::localTimeOf(2026, 12, 17, 4, 5, 6, 4));
  // The second pass would show user rows or counts carried over from the first. It also replaces a
  // report that already exists, and the result must again be the expected text, with nothing
  // appended.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(runPeriod("-U072003"), kMonthtallyDone);
    EXPECT_EQ(out_.str(), expected("period.console"));
    EXPECT_EQ(report(), crlf(expected("period.report")));
  }
}

// The report is complete and in place, but the run that could not show its
// listing is a failure.
TEST_F(MonthtallyRun, BuiltProgramOnAConsoleThatCannotBeWritten) {
  // Writes to /dev/full fail as on a full disk, which makes the console fail while the report in
  // the working directory can still be written.
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/dev/full");
  makeServer({"jdoe"}, "User: jdoe Date: 1/01/04\n");
  testsupport::RunResult result = testsupport::runProgramWithConsole(
      testsupport::programPath("monthtally"), {"-U012004", path("server/data"), path("journal")}, path("run"),
      "/dev/full");
  // This is the consoleFailureCode of kMonthtallyProgram, the same value as for a report that
  // cannot be written. The message on the error stream tells the cases apart.
  EXPECT_EQ(result.exitCode, kMonthtallyReportWrite);
  EXPECT_EQ(result.err, "monthtally: ERROR : the console output could not be written\n");
  EXPECT_NE(report().find("    jdoe                        1 "), std::string::npos);
}

}  // namespace

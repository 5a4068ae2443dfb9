/*
 * Checks how journal dates are read and how a scan turns them into twelve-character month maps on
 * the projects. Two tables of cases each drive one parameterised body: the first parses single
 * dates, the second scans whole journals. A scan case writes its journal to a temporary file,
 * fixes the clock in January 2004, runs scanJournal, then reads the marks back from the
 * ProjectTable and the counters from the JournalScan. Plain tests cover the month arithmetic
 * between the two and the console output of a long journal.
 */
#include "clientreports/monthmarks.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/testsupport/testsupport.h"

namespace clientreports {
namespace {

// ---------------------------------------------------------------------------
// Dates.

struct DateCase {
  const char* name;
  // A leading blank is part of the input and decides the reading: a first field padded with a
  // blank is a month, while one padded with a zero can be a year.
  const char* text;
  // 1 is month first, 2 is year first, and 3 is a date in 1970, which the scan treats as a
  // placeholder and not as a real month.
  int kind;
  int year;
  int month;
};

class JournalDateParse : public ::testing::TestWithParam<DateCase> {};

TEST_P(JournalDateParse, KindYearAndMonth) {
  const DateCase& c = GetParam();
  JournalDate date = parseJournalDate(c.text);
  EXPECT_EQ(date.kind, c.kind);
  EXPECT_EQ(date.year, c.year);
  EXPECT_EQ(date.month, c.month);
}

// Two-digit years turn at 70: 69 gives 2069, 71 gives 1971, and 70 itself gives kind 3. A
// zero-padded first field is taken as the year, so 01/05/04 is May 2001, unless the middle field
// is above 12 and cannot be a month: 01/15/04 is January 2004. The parser does not reject a month
// out of range. 25/12/03 comes back with month 25, so a caller has to check the month before using
// it as a position.
INSTANTIATE_TEST_SUITE_P(
    Table, JournalDateParse,
    ::testing::Values(DateCase{"MonthDayYear", " 1/15/04", 1, 2004, 1},
                      DateCase{"MonthDayYearPreviousYear", " 2/10/03", 1, 2003, 2},
                      DateCase{"YearMonthDay", "04/01/15", 2, 2004, 1},
                      DateCase{"LeadingZeroReadsAsYearFirst", "01/05/04", 2, 2001, 5},
                      DateCase{"DayAbove12ReadsAsMonthFirst", "01/15/04", 1, 2004, 1},
                      DateCase{"YearFirstAbove31", "69/12/31", 2, 2069, 12},
                      DateCase{"YearFirst71Is1971", "71/12/31", 2, 1971, 12},
                      DateCase{"Year69Is2069", " 1/15/69", 1, 2069, 1},
                      DateCase{"Year71Is1971", " 1/15/71", 1, 1971, 1},
                      DateCase{"Year70IsThePlaceholder", " 1/01/70", 3, 1970, 1},
                      DateCase{"TextAfterTheDateIsNotRead", " 1/15/04  Time: 9:30a", 1, 2004, 1},
                      DateCase{"FourDigitYear", " 1/15/2004", 1, 2004, 1},
                      DateCase{"FourDigitYearTwoDigitMonth", "12/24/2003", 1, 2003, 12},
                      DateCase{"FourDigitYear1970IsThePlaceholder", " 1/01/1970", 3, 1970, 1},
                      DateCase{"FourDigitYearFirst", "2004/01/15", 2, 2004, 1},
                      DateCase{"FourDigitYearFirstPreviousCentury", "1999/12/31", 2, 1999, 12},
                      DateCase{"DayMonthYearGivesAMonthOutOfRange", "25/12/03", 1, 2003, 25}),
    [](const ::testing::TestParamInfo<DateCase>& info) { return std::string(info.param.name); });

// The first argument is the current month, the second the month to place. The results agree with
// (month - current + 11) modulo 12: for January and December, 12 - 1 + 11 = 22, which gives 10,
// the place just before the current month.
TEST(MonthPosition, CurrentMonthIs11AndElevenMonthsBackIs0) {
  EXPECT_EQ(monthPosition(1, 1), 11);
  EXPECT_EQ(monthPosition(1, 2), 0);
  EXPECT_EQ(monthPosition(1, 12), 10);
  EXPECT_EQ(monthPosition(6, 6), 11);
  EXPECT_EQ(monthPosition(6, 7), 0);
  EXPECT_EQ(monthPosition(12, 1), 0);
  EXPECT_EQ(monthLetter(1), 'J');
  EXPECT_EQ(monthLetter(12), 'D');
}

// ---------------------------------------------------------------------------
// The scan, with the current month January 2004.

struct ScanCase {
  const char* name;
  std::string journal;
  // Decides whether "Shared from" lines take part in the scan.
  bool includeIndirect;
  // Keys must be spelled as in the table built by the test body. A key the table does not hold is
  // never looked up, so a misspelled one shows up only as an unexpected mark on the real project.
  std::map<std::string, std::string> marked;   // month maps that are not all blank
  // Dates in a month after the current one, which are counted and leave no mark. The default lets
  // rows without such dates omit the field.
  int future = 0;
};

// The parameter comes in through WithParamInterface because TempDirTest is already a test fixture;
// TestWithParam would add a second ::testing::Test base.
class JournalScanMarks : public testsupport::TempDirTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(JournalScanMarks, MonthMaps) {
  const ScanCase& c = GetParam();
  // Must stand before the scan, which takes the current month from the clock. The window then runs
  // from February 2003 to January 2004.
  testsupport::ScopedClock clock(1074160800, testsupport::localTimeOf(2004, 1, 15, 10, 0, 0, 4));
  ProjectTable table;
  // $/A/B lies below $/A so that the cases show a mark going to the project that holds the file
  // and not to its parent. Inside this loop the variable hides the fixture's path function, which
  // is used again after it.
  for (const char* path : {"$/A", "$/A/B", "$/C"}) {
    ProjectEntry entry;
    entry.path = path;
    table.add(entry);
  }
  testsupport::writeFile(path("transaction.log"), c.journal);
  platform::LineReader journal;
  ASSERT_TRUE(journal.open(path("transaction.log")));
  JournalScan scan{table};
  scan.includeIndirect = c.includeIndirect;
  std::ostringstream out;
  EXPECT_TRUE(scanJournal(journal, scan, out));
  for (const ProjectEntry& entry : table.entries()) {
    auto found = c.marked.find(entry.path);
    // Projects without an expectation are compared too, against twelve blanks, so a stray mark on
    // another project fails the case.
    EXPECT_EQ(entry.monthMap, found == c.marked.end() ? std::string(12, ' ') : found->second) << entry.path;
  }
  EXPECT_EQ(scan.futureCount, c.future);
  EXPECT_EQ(scan.currentMonth, 1);
  // Year times 100 plus month, which keeps months in order across a year's end: 200312 is below
  // 200401.
  EXPECT_EQ(scan.currentValue, 200401);
}

// Maps for a single mark: J at position 11 is January 2004, F at position 0 is February 2003.
const char* const kJ11 = "           J";
const char* const kF0 = "F           ";

// A path line sets the current project and a date line marks it. The scan also remembers the last
// usable date, which later "Shared from" lines and 1970 placeholders borrow. Future dates and
// impossible months do not replace it: after 2/10/03, then 3/01/04, a shared line still marks
// February. A date before the window does replace it, so a shared line after 1/15/02 marks
// nothing. A shared line also becomes the current project for the next date, unless indirect lines
// are excluded.
INSTANTIATE_TEST_SUITE_P(
    Table, JournalScanMarks,
    ::testing::Values(
        ScanCase{"CurrentMonth", "$/A/B/x.c\r\nUser: bob  Date:  1/15/04  Time: 9:30a\r\n", true, {{"$/A/B", kJ11}}},
        ScanCase{"ElevenMonthsBack", "$/A/B/x.c\nDate:  2/10/03\n", true, {{"$/A/B", kF0}}},
        ScanCase{"SameMonthLastYearIsOutside", "$/A/B/x.c\nDate:  1/20/03\n", true, {}},
        ScanCase{"FutureIsOnlyCounted", "$/A/B/x.c\nDate:  3/01/04\n", true, {}, 1},
        ScanCase{"YearMonthDay", "$/A/B/x.c\nDate: 04/01/15\n", true, {{"$/A/B", kJ11}}},
        ScanCase{"LeadingZeroYearIsOutside", "$/A/B/x.c\nDate: 01/05/04\n", true, {}},
        ScanCase{"SeveralMonths", "$/A/B/x.c\nDate:  2/10/03\nDate: 12/05/03\nDate:  1/02/04\n", true,
                 {{"$/A/B", "F         DJ"}}},
        ScanCase{"ProjectItselfAndProjectWithADot",
                 "$/A/B\nDate:  1/15/04\n$/C/Old.Stuff\nDate:  2/01/03\n", true, {{"$/A/B", kJ11}, {"$/C", kF0}}},
        ScanCase{"FileWithoutADotNamesNoProject", "$/A/B/README\nDate:  1/15/04\n", true, {}},
        ScanCase{"PathsMatchWithoutRegardToCase", "$/a/b/X.C\nDate:  1/15/04\n", true, {{"$/A/B", kJ11}}},
        ScanCase{"PathOutsideTheTableMarksNothing", "$/Q/x.c\nDate:  1/15/04\n", true, {}},
        ScanCase{"IndirectLineBeforeTheFirstDateMarksNothing", "Shared from $/C\n$/A/x.c\nDate:  1/15/04\n", true,
                 {{"$/A", kJ11}}},
        ScanCase{"IndirectLineMarksItsProject", "$/A/x.c\nDate:  1/15/04\nShared from $/C\n", true,
                 {{"$/A", kJ11}, {"$/C", kJ11}}},
        ScanCase{"IndirectFileLineMarksItsProject", "$/A/x.c\nDate:  1/15/04\nShared from $/A/B/y.c\n", true,
                 {{"$/A", kJ11}, {"$/A/B", kJ11}}},
        ScanCase{"IndirectLinesExcluded", "$/A/x.c\nShared from $/C\nDate:  1/15/04\nShared from $/A/B\n", false,
                 {{"$/A", kJ11}}},
        ScanCase{"IndirectLineChangesTheCurrentProject", "$/A/x.c\nShared from $/C\nDate:  1/15/04\n", true,
                 {{"$/C", kJ11}}},
        ScanCase{"IndirectAfterAFutureDateIsJudgedByTheDateBefore",
                 "$/A/x.c\nDate:  2/10/03\n$/A/B/y.c\nDate:  3/01/04\nShared from $/C\n", true,
                 {{"$/A", kF0}, {"$/C", kF0}}, 1},
        ScanCase{"IndirectAfterAnOldDateMarksNothing", "$/A/x.c\nDate:  1/15/02\nShared from $/C\n", true, {}},
        ScanCase{"PlaceholderFirstMarksNothing", "$/A/x.c\nDate:  1/01/70\n", true, {}},
        ScanCase{"PlaceholderTakesTheRememberedMonth", "$/A/x.c\nDate:  2/10/03\n$/A/B/y.c\nDate:  1/01/70\n", true,
                 {{"$/A", kF0}, {"$/A/B", kF0}}},
        ScanCase{"MonthOutOfRangeChangesNothing",
                 "$/A/x.c\nDate:  2/10/03\n$/A/B/y.c\nDate: 25/12/03\nShared from $/C\n", true,
                 {{"$/A", kF0}, {"$/C", kF0}}},
        ScanCase{"DateCutShortIsSkipped", "$/A/x.c\nDate:  1/1\n", true, {}},
        ScanCase{"FourDigitYear", "$/A/x.c\nDate: 12/24/2003\n$/A/B/y.c\nDate:  1/02/2004\n", true,
                 {{"$/A", "          D "}, {"$/A/B", kJ11}}},
        ScanCase{"FourDigitYearInTheFuture", "$/A/x.c\nDate:  2/02/2004\n", true, {}, 1},
        ScanCase{"Year69IsInTheFuture", "$/A/x.c\nDate:  1/15/69\n", true, {}, 1},
        ScanCase{"Year71IsLongPast", "$/A/x.c\nDate:  1/15/71\n", true, {}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

class JournalScanConsole : public testsupport::TempDirTest {};

TEST_F(JournalScanConsole, ADotEvery100000LinesAndTheLineCount) {
  std::string text;
  // 200001 lines cross the 100000 mark twice, hence two dots, and the odd last line shows that the
  // total is exact. The lines hold neither path nor date, so no clock needs to be fixed.
  for (int i = 0; i < 200001; ++i) text += "Version: 1\r\n";
  testsupport::writeFile(path("transaction.log"), text);
  ProjectTable table;
  platform::LineReader journal;
  ASSERT_TRUE(journal.open(path("transaction.log")));
  JournalScan scan{table};
  std::ostringstream out;
  EXPECT_TRUE(scanJournal(journal, scan, out));
  EXPECT_EQ(out.str(), "\nProcessing transaction log.\n..\nTransaction log processing complete : [200001] records read.");
}

}  // namespace
}  // namespace clientreports

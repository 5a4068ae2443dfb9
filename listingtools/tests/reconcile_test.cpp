/*
 * Runs the reconcile program over a tree report and a day report that the test has written, then
 * checks the exit code, the console text and reconcile.txt. Both inputs must exist before the run,
 * since the program gets just their names. Whole expected reports are built with plain newlines
 * and passed through crlf(), because the file has CRLF line ends while the console text keeps
 * plain ones. Two parameterised fixtures repeat one run for a table of count lines and for a table
 * of failures.
 */
#include "listingtools/reconcile.h"

#include <gtest/gtest.h>

#include <utility>

#include "listingtools/tests/listingtools_testing.h"

namespace {

using listingtesting::crlf;
using listingtesting::expectedFile;
using listingtesting::kDate;

using listingtesting::Projects;
using listingtesting::treeReport;

// The concordance day report of crosswalk's expected files.
std::string concordance() { return crlf(expectedFile("crosswalk-report.txt")); }

std::string reportHead() { return listingtesting::reconcileReportHead(); }

class Reconcile : public listingtesting::ListingToolsTest {
 protected:
  // The order of the names matters: the tree report comes first and fills the left column, the day
  // report second and fills the right one. The failure cases pass their own list instead of the
  // default.
  testsupport::RunResult reconcile(const std::vector<std::string>& args = {"treecount.txt", "physical.Tue"}) {
    return run(listingtools::kReconcileProgram, args);
  }
};

TEST_F(Reconcile, TheSameCountsGiveNoRows) {
  write("treecount.txt", treeReport({{3, "$/"}, {2, "$/Src"}, {0, "$/Src/Old"}, {1, "$/Web"}}));
  write("physical.Tue", concordance());
  const auto console = reconcile();
  EXPECT_EQ(console.exitCode, listingtools::kReconcileWritten);
  // Each side holds 3 + 2 + 0 + 1 = 6 files in 4 projects. The difference totals add up just the
  // projects that got a row, so without rows both are 0. $/Src/Old, with 0 files on both sides,
  // counts as a project but needs no row.
  const std::string totals = "\n\n      0          0    <--- Total Files (Differences)"
                             "\n\n      6          6    <--- Total Files"
                             "\n      4          4    <--- Total Projects";
  EXPECT_EQ(read("reconcile.txt"), crlf(reportHead() + totals));
  EXPECT_EQ(console.out, "\n Opening output file reconcile.txt"
                         "\n treecount.txt processing complete : [22] records read."
                         "\n physical.Tue processing complete : [19] records read."
                         "\n\n<-- File Counts -->  Project\n  treecount   physical\n" + totals);
}

// A count that differs (the path matched without regard to case, shown as
// first met), a project only in the tree report, one only in the day report.
TEST_F(Reconcile, ProjectsThatDifferGetARowEach) {
  write("treecount.txt", treeReport({{3, "$/"}, {5, "$/src"}, {0, "$/Src/Old"}, {2, "$/Gone"}}));
  write("physical.Tue", concordance());
  const auto console = reconcile();
  EXPECT_EQ(console.exitCode, 0);
  // Rows follow the tree report's order, then come the projects found in the day report alone. A
  // "<" marks a side that names the project, so the missing side shows 0 without it. The
  // difference totals sum each column of the rows, 5 + 2 + 0 = 7 and 2 + 0 + 1 = 3, and are not
  // subtractions.
  const std::string body = "\n      5<         2<   $/src"
                           "\n      2<         0    $/Gone"
                           "\n      0          1<   $/Web"
                           "\n\n      7          3    <--- Total Files (Differences)"
                           "\n\n     10          6    <--- Total Files"
                           "\n      4          4    <--- Total Projects";
  EXPECT_EQ(read("reconcile.txt"), crlf(reportHead() + body));
  EXPECT_NE(console.out.find("  treecount   physical\n" + body), std::string::npos);
}

// The header lines are never examined; a project named twice in the tree
// report keeps its later count; the legend line "F=File" and file lines
// before the first project line count nowhere; a project with two P lines
// collects the files under both.
TEST_F(Reconcile, OnlyItemLinesAfterTheHeadersCount) {
  std::string tree = treeReport({{1, "$/A"}, {4, "$/A"}, {0, "$/B"}});
  tree.replace(0, 2, "\r\n      9 $/Header\r\n");   // a project-like line among the skipped ones
  write("treecount.txt", tree);
  // The first three lines are the day report's headers, so $/Title and its file are skipped
  // although they look like items. $/A collects 2 + 2 = 4 files over its two P lines, which equals
  // the later tree count, so it gets no row.
  write("physical.Tue", crlf("P  aaaaaaaa   $/Title\nF  baaaaaaa   $/Title/x\nT  Physical  Project Name\n"
                             "F  caaaaaaa   $/before\n"
                             "P  daaaaaaa   $/A\nF  eaaaaaaa   $/A/1\nF  faaaaaaa   $/A/2\n"
                             "P  gaaaaaaa   $/b\nF  haaaaaaa   $/b/1\n"
                             "P  daaaaaaa   $/A\nF  iaaaaaaa   $/A/3\nF  jaaaaaaa   $/A/4\n"
                             "\nP=Project\nF=File\n"));
  const auto console = reconcile();
  EXPECT_EQ(console.exitCode, 0);
  // "0<" shows that the tree report does name $/B, with no files; its spelling wins over the day
  // report's $/b. Total Projects counts project lines, not distinct paths: $/A is named twice on
  // each side, which makes 3 for two projects.
  EXPECT_EQ(read("reconcile.txt"), crlf(reportHead() +
                                        "\n      0<         1<   $/B"
                                        "\n\n      0          1    <--- Total Files (Differences)"
                                        "\n\n      4          5    <--- Total Files"
                                        "\n      3          3    <--- Total Projects"));
}

// Lines 1 to 10 of the tree report are never examined, whatever they hold;
// line 11 is the first that can name a project.
TEST_F(Reconcile, TheTenthTreeReportLineIsSkippedAndTheEleventhCounts) {
  std::string tree;
  for (int line = 1; line <= 9; ++line) tree += "\n";
  tree += "      7 $/Tenth\n      5 $/Eleventh\n\n      5 Files            1 Projects  " + kDate + "\n";
  write("treecount.txt", crlf(tree));
  // A day report of nothing but its three header lines, so its whole column stays 0.
  write("physical.Tue", crlf("T\n\nT\n"));
  const auto console = reconcile();
  EXPECT_EQ(console.exitCode, 0);
  EXPECT_EQ(read("reconcile.txt"), crlf(reportHead() +
                                        "\n      5<         0    $/Eleventh"
                                        "\n\n      5          0    <--- Total Files (Differences)"
                                        "\n\n      5          0    <--- Total Files"
                                        "\n      1          0    <--- Total Projects"));
  // Skipped lines still count as records: 9 empty lines, 2 project lines, an empty line and the
  // totals line make 13.
  EXPECT_NE(console.out.find("\n treecount.txt processing complete : [13] records read."), std::string::npos)
      << console.out;
}

struct CountCase {
  const char* name;
  // The whole tree report line without its line end; the path expected in the row starts at its
  // "$".
  const char* line;
  int count;
};

class ReconcileCounts : public Reconcile, public ::testing::WithParamInterface<CountCase> {};

// The count is the first run of digits that a blank follows somewhere later.
TEST_P(ReconcileCounts, TreeReportCountIsTheFirstNumberOfTheLine) {
  std::string tree = treeReport({});
  // Adding 2 steps over the CRLF that ends the preceding line, so the new line lands just before
  // the empty line above the totals. The searched text has to match the footer treeReport() writes
  // for an empty list.
  tree.insert(tree.find("\r\n\r\n      0 Files") + 2, std::string(GetParam().line) + "\r\n");
  write("treecount.txt", tree);
  write("physical.Tue", crlf("T\n\nT\n"));
  ASSERT_EQ(reconcile().exitCode, 0);
  const std::string line = GetParam().line;
  char row[32];
  // The day report doesn't name the project, so a row appears even when the count is 0 on both
  // sides. For "$/ 12" the only blank stands before the digits, so the count is 0 and "12" stays
  // part of the path.
  std::snprintf(row, sizeof row, "\r\n%7d<         0    ", GetParam().count);
  EXPECT_NE(read("reconcile.txt").find(row + line.substr(line.find('$'))), std::string::npos) << read("reconcile.txt");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ReconcileCounts,
    ::testing::Values(CountCase{"Plain", "     12 $/", 12}, CountCase{"Zero", "      0 $/", 0},
                      CountCase{"WithMonthMap", "     34 [ x          x] :.. $/", 34},
                      CountCase{"NoDigit", "        $/", 0}, CountCase{"DigitsWithoutBlankAfter", "$/ 12", 0},
                      CountCase{"Wide", "1234567 $/", 1234567}),
    [](const auto& info) { return std::string(info.param.name); });

// Counts up to the largest 32-bit count are taken; their totals are kept in
// 64 bits and never wrap.
TEST_F(Reconcile, TotalsOfTheLargestCountsDoNotWrap) {
  // 3 * 2147483647 = 6442450941, which 32 bits would wrap to 2147483645. The ten digits also
  // exceed the seven-character count column, which must widen rather than cut them.
  write("treecount.txt", treeReport({{2147483647, "$/A"}, {2147483647, "$/B"}, {2147483647, "$/C"}}));
  write("physical.Tue", crlf("T\n\nT\n"));
  ASSERT_EQ(reconcile().exitCode, 0);
  const std::string report = read("reconcile.txt");
  EXPECT_NE(report.find("\r\n2147483647<         0    $/A"), std::string::npos) << report;
  EXPECT_NE(report.find("\r\n\r\n6442450941          0    <--- Total Files (Differences)"), std::string::npos) << report;
  // The CRLF after "Total Files" keeps this search from matching the differences line, which
  // begins the same way.
  EXPECT_NE(report.find("\r\n\r\n6442450941          0    <--- Total Files\r\n"), std::string::npos) << report;
}

TEST_F(Reconcile, AnUnendedLastProjectLineFailsAndLeavesTheReportEmpty) {
  std::string tree = treeReport({{1, "$/A"}});
  // Keeps the report up to and including the line end of $/A, then adds a project line that the
  // file ends without closing.
  tree = tree.substr(0, tree.find("\r\n\r\n      1 Files") + 2) + "      2 $/Cut";
  write("treecount.txt", tree);
  write("physical.Tue", concordance());
  write("reconcile.txt", "an earlier run's report");
  const auto console = reconcile();
  EXPECT_EQ(console.exitCode, listingtools::kReconcileUnendedProject);
  EXPECT_EQ(console.out, "\n Opening output file reconcile.txt\n ERROR Project Path [      2 $/Cut] not terminated with 0xa");
  // The earlier report is already emptied when the tree report is read, so a failure there leaves
  // an empty file, not the old contents.
  EXPECT_EQ(read("reconcile.txt"), "");
}

TEST_F(Reconcile, ALongProjectLineIsOnePath) {
  const std::string path = "$/" + std::string(3000, 'p');
  write("treecount.txt", treeReport({{1, path}}));
  write("physical.Tue", crlf("T\n\nT\nP  aaaaaaaa   " + path + "\nF  baaaaaaa   " + path + "/f\n"));
  ASSERT_EQ(reconcile().exitCode, 0);
  // Both sides count 1 file, so the path must not show up in a row. This check comes first because
  // an empty report would also lack the path.
  EXPECT_NE(read("reconcile.txt").find("<--- Total Files (Differences)"), std::string::npos);
  EXPECT_EQ(read("reconcile.txt").find(path), std::string::npos);
}

// The table holds 10000 projects; it fails only when one more would be added.
TEST_F(Reconcile, TheTableLimitFailsOnlyForANewProjectPastIt) {
  Projects projects;
  for (int i = 0; i < listingtools::kReconcileTableLimit; ++i) projects.push_back({1, "$/P" + std::to_string(i)});
  write("treecount.txt", treeReport(projects));
  // $/p0 matches the stored $/P0 without regard to case, so the full table needs no new entry and
  // the run succeeds.
  write("physical.Tue", crlf("T\n\nT\nP  aaaaaaaa   $/p0\nF  baaaaaaa   $/p0/f\n"));
  ASSERT_EQ(reconcile().exitCode, 0);
  EXPECT_NE(read("reconcile.txt").find("\r\n  10000          1    <--- Total Projects"), std::string::npos);

  // The tree report of the first run stays in place and fills the table again. Both reports share
  // that table, so $/New from the day report would be entry 10001.
  write("physical.Tue", crlf("T\n\nT\nP  aaaaaaaa   $/p0\nP  aaaaaaaa   $/New\n"));
  const auto console = reconcile();
  EXPECT_EQ(console.exitCode, listingtools::kReconcileTableFull);
  EXPECT_NE(console.out.find("\nERROR Array limit [10000] exceeded at project [$/New]\n"), std::string::npos);
  EXPECT_EQ(read("reconcile.txt"), "");
}

struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  int code;
  // Compared with the whole console output, so any extra text, such as the message about opening
  // the output file, fails the case.
  const char* console;
};

class ReconcileFailures : public Reconcile, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReconcileFailures, EndWithTheirCodeAndMessage) {
  // Both default inputs are valid, so the failure can come only from the arguments of the case.
  write("treecount.txt", treeReport({{1, "$/"}}));
  write("physical.Tue", concordance());
  const auto console = reconcile(GetParam().args);
  EXPECT_EQ(console.exitCode, GetParam().code);
  EXPECT_EQ(console.out, GetParam().console);
  // Arguments and both inputs are checked before the output is opened, so these failures create no
  // report, unlike those met while reading.
  EXPECT_FALSE(exists("reconcile.txt"));
}

const char kUsage[] =
    "\n reconcile V1.3 syntax:\n\n reconcile TREECOUNT_OUTPUT_FILE PHYSICAL_OUTPUT_FILE\n Example:"
    "\n reconcile treecount.txt physical.Tue\n";

// Any number of arguments tried other than two gives the usage text. The case names become test
// name suffixes, so they must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReconcileFailures,
    ::testing::Values(
        FailureCase{"NoArgument", {}, 253, kUsage}, FailureCase{"OneArgument", {"treecount.txt"}, 253, kUsage},
        FailureCase{"ThreeArguments", {"treecount.txt", "physical.Tue", "x"}, 253, kUsage},
        FailureCase{"NoTreeReport", {"missing.txt", "physical.Tue"}, 255,
                    "\nERROR Unable to open treecount file missing.txt"},
        FailureCase{"NoDayReport", {"treecount.txt", "physical.Mon"}, 254,
                    "\nERROR Unable to open physical.day file physical.Mon"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Reconcile, AReportThatCannotBeWrittenIsNotLeftBehind) {
  write("treecount.txt", treeReport({{1, "$/"}}));
  write("physical.Tue", concordance());
  write("reconcile.txt", "an earlier run's report");
  // Has to stay in scope during the run. The earlier report is written first, so the test's own
  // setup does not meet the fault.
  platform::ScopedFault fault(listingtesting::failWritesTo("reconcile.txt"));
  const auto console = reconcile();
  EXPECT_EQ(console.exitCode, listingtools::kReconcileOutputFailed);
  EXPECT_NE(console.out.find("\n ERROR Unable to write output file reconcile.txt"), std::string::npos);
  // A failed write removes the report altogether, the earlier one included, whereas a failure in
  // reading the inputs leaves it empty.
  EXPECT_FALSE(exists("reconcile.txt"));
  EXPECT_FALSE(exists("reconcile.txt.tmp"));
}

}  // namespace

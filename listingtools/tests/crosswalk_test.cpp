#include "listingtools/crosswalk.h"

#include <gtest/gtest.h>

#include "listingtools/tests/listingtools_testing.h"
#include "platform/error.h"
#include "platform/faults.h"

namespace {

using listingtesting::crlf;
using listingtesting::expectedFile;
using listingtesting::kDate;

class Crosswalk : public listingtesting::ListingToolsTest {
 protected:
  testsupport::RunResult crosswalk(const std::vector<std::string>& args = {}) {
    return run(listingtools::kCrosswalkProgram, args);
  }
  static std::string totalsLine(int files, int projects) {
    char count[16];
    std::snprintf(count, sizeof count, "%7d", files);
    return "\n " + kDate + " " + count + " Files  " + std::to_string(projects) + " Projects " +
           std::to_string(files + projects) + "  Total";
  }
};

// Blocks with an odd and an even number of files, a project without files,
// padded file names, the root's files, and a last line alone.
TEST_F(Crosswalk, ConvertsAListingIntoTheConcordanceAndAppendsTheTotals) {
  write("physical.txt", expectedFile("crosswalk-physical.txt"));
  const auto console = crosswalk();
  EXPECT_EQ(console.exitCode, listingtools::kCrosswalkConverted);
  const std::string report = expectedFile("crosswalk-report.txt");
  EXPECT_EQ(read("physical.Tue"), crlf(report));
  // The console shows the item lines, then the counts.
  const std::size_t items = report.find("P  ");
  const std::size_t itemsEnd = report.find("\n\n Tue");
  EXPECT_EQ(console.out, report.substr(items, itemsEnd + 1 - items) + "\n\n      6 Files  4 Projects\n");
  EXPECT_EQ(read("physical.tot"), crlf(totalsLine(6, 4)));
  EXPECT_FALSE(exists("physical.Tue.tmp"));
}

TEST_F(Crosswalk, EachRunAppendsOneTotalsLineOnALineOfItsOwn) {
  write("physical.txt", "$/ aaaaaaaa\n$/:\na.txt baaaaaaa\n");
  write("physical.tot", "earlier");
  ASSERT_EQ(crosswalk().exitCode, 0);
  ASSERT_EQ(crosswalk().exitCode, 0);
  EXPECT_EQ(read("physical.tot"), "earlier" + crlf(totalsLine(1, 1) + totalsLine(1, 1)));
}

TEST_F(Crosswalk, AnEmptyListingGivesAReportOfTitleAndTotals) {
  write("physical.txt", "");
  const auto console = crosswalk();
  EXPECT_EQ(console.exitCode, 0);
  EXPECT_EQ(read("physical.Tue"),
            crlf("Vault Physical File to Project Concordance        " + kDate + "\n\nT  Physical  Project Name\n\n" +
                 totalsLine(0, 0) + "\n\n\n[End Report]"));
  EXPECT_EQ(console.out, "\n\n      0 Files  0 Projects\n");
}

// Lines that cannot be taken apart are passed over with a warning naming
// their line: a file before the first project, lines too short for a name
// and a physical name, and a run of empty lines.
TEST_F(Crosswalk, LinesThatCannotBeTakenApartAreSkippedWithAWarning) {
  write("physical.txt",
        "orphan.c kaaaaaaa\n\n"
        "$/ aaaaaaaa\n$/:\n"
        "tiny\nok.txt baaaaaaa\n"
        "\n\n\n"
        "$/A caaaaaaa\n$/A:\n"
        "x daaaaaaa\n12345678\n");
  const auto console = crosswalk();
  EXPECT_EQ(console.exitCode, 0);
  auto warn = [](int line, const std::string& why) {
    return " WARNING Line " + std::to_string(line) + " of physical.txt skipped: " + why + "\n";
  };
  EXPECT_EQ(console.out, warn(1, "a file before the first project") + "P  aaaaaaaa   $/\n" +
                             warn(5, "too short to hold a file name and a physical name") +
                             "F  baaaaaaa   $/ok.txt\n" + warn(8, "a second empty line in a row") +
                             warn(9, "a second empty line in a row") + "P  caaaaaaa   $/A\nF  daaaaaaa   $/A/x\n" +
                             warn(13, "too short to hold a file name and a physical name") +
                             "\n\n      2 Files  2 Projects\n");
  EXPECT_EQ(read("physical.Tue"),
            crlf("Vault Physical File to Project Concordance        " + kDate + "\n\nT  Physical  Project Name\n\n" +
                 "P  aaaaaaaa   $/\nF  baaaaaaa   $/ok.txt\nP  caaaaaaa   $/A\nF  daaaaaaa   $/A/x\n" +
                 totalsLine(2, 2) + "\n\n\n[End Report]"));
}

TEST_F(Crosswalk, ALongLineIsOneFileName) {
  const std::string name(3000, 'n');
  write("physical.txt", "$/ aaaaaaaa\n$/:\n" + name + " baaaaaaa\n");
  ASSERT_EQ(crosswalk().exitCode, 0);
  EXPECT_NE(read("physical.Tue").find("F  baaaaaaa   $/" + name + "\r\n"), std::string::npos);
}

// A control character inside a name shows as "?" in the day report and on
// the console, as the inventory's day report shows it.
TEST_F(Crosswalk, ControlCharactersInANameShowAsQuestionMarks) {
  write("physical.txt", "$/ aaaaaaaa\n$/:\nev\ril\tname baaaaaaa\n");
  const auto console = crosswalk();
  ASSERT_EQ(console.exitCode, 0);
  EXPECT_NE(read("physical.Tue").find("\r\nF  baaaaaaa   $/ev?il?name\r\n"), std::string::npos) << read("physical.Tue");
  EXPECT_NE(console.out.find("\nF  baaaaaaa   $/ev?il?name\n"), std::string::npos) << console.out;
}

TEST_F(Crosswalk, AnyArgumentShowsTheUsageAndTouchesNoFile) {
  const auto console = crosswalk({"-?"});
  EXPECT_EQ(console.exitCode, listingtools::kCrosswalkUsage);
  EXPECT_EQ(console.out, "\n crosswalk V1.7 syntax:\n\n crosswalk   (--- No parameters required---)\n");
  EXPECT_FALSE(exists("physical.Tue"));
  EXPECT_FALSE(exists("physical.tot"));
}

TEST_F(Crosswalk, AMissingListingIsToldOnTheConsoleAndInTheDayReport) {
  write("physical.Tue", "the report of a week ago");
  const auto console = crosswalk();
  EXPECT_EQ(console.exitCode, listingtools::kCrosswalkInputFailed);
  const std::string message =
      "\n ERROR Unable to open input file physical.txt for read\n You must first run at the command prompt"
      "\n ss physical $/ -r -ophysical.txt\n to generate phusical.txt\n";
  EXPECT_EQ(console.out, message);
  EXPECT_EQ(read("physical.Tue"), crlf(message));
}

// With no day report to write them into, the input's messages go to the
// console only; the code of the last failure stands.
TEST_F(Crosswalk, WithoutADayReportTheMessagesGoToTheConsoleOnly) {
  platform::ScopedFault refused(testsupport::failOpensOf("physical.Tue", platform::err::accessDenied));
  const auto console = crosswalk();
  EXPECT_EQ(console.exitCode, listingtools::kCrosswalkInputFailed);
  EXPECT_EQ(console.out,
            "\n ERROR Unable to open output file physical.Tue for writing"
            "\n ERROR Unable to open input file physical.txt for read\n You must first run at the command prompt"
            "\n ss physical $/ -r -ophysical.txt\n to generate phusical.txt\n");
  EXPECT_FALSE(exists("physical.Tue"));
}

// A report that cannot be written in full is not left behind, and no totals
// line is appended for the run.
TEST_F(Crosswalk, AReportThatCannotBeWrittenEndsTheRunWithoutAReport) {
  write("physical.txt", expectedFile("crosswalk-physical.txt"));
  write("physical.tot", "before");
  platform::ScopedFault fault(listingtesting::failWritesTo("physical.Tue"));
  const auto console = crosswalk();
  EXPECT_EQ(console.exitCode, listingtools::kCrosswalkReportFailed);
  EXPECT_NE(console.out.find("\n ERROR Unable to write output file physical.Tue"), std::string::npos);
  EXPECT_FALSE(exists("physical.Tue"));
  EXPECT_FALSE(exists("physical.Tue.tmp"));
  EXPECT_EQ(read("physical.tot"), "before");
}

TEST_F(Crosswalk, ATotalsFileThatCannotBeAppendedToIsAFailureAndStaysAsItWas) {
  write("physical.txt", expectedFile("crosswalk-physical.txt"));
  write("physical.tot", "before");
  platform::ScopedFault fault(listingtesting::failWritesTo("physical.tot"));
  const auto console = crosswalk();
  EXPECT_EQ(console.exitCode, listingtools::kCrosswalkTotalsFailed);
  EXPECT_NE(console.out.find("\n ERROR Unable to append to totals file physical.tot"), std::string::npos);
  EXPECT_EQ(read("physical.tot"), "before");
}

}  // namespace

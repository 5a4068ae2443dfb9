/*
 * Feeds listings written by hand to readTreeListing and checks the project table it fills, the way
 * the read ended and the line it reports. A table of cases covers the forms a line can take, and a
 * separate test the limit on projects. The last tests check the lookup in ProjectTable and
 * countChar by themselves.
 */
#include "clientreports/treelisting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/testsupport/testsupport.h"

namespace clientreports {
namespace {

// The part of a table entry that the listing decides; the remaining columns are compared with
// blanks for every entry.
struct Expected {
  std::string path;
  int files;
  int depth;
};

struct ListingCase {
  const char* name;
  std::string listing;
  // The number of slashes in the path the program was given. A project's depth is its own slashes
  // less this: "$/A/B/C" has 3, so with 1 here its depth is 2.
  int argumentDepth;
  std::vector<Expected> projects;
  ListingEnd end = ListingEnd::Read;
  // The line reported with a failed read; it stays empty when the read reaches the end of the
  // listing.
  std::string errorLine = "";
};

class TreeListingRead : public testsupport::TempDirTest, public ::testing::WithParamInterface<ListingCase> {
 protected:
  // Goes through a real file, so the line reader's handling of line ends is tested as well. The
  // open is checked with EXPECT because ASSERT can't be used in a function that returns a value.
  ListingResult read(const std::string& listing, ProjectTable& table, int argumentDepth) {
    testsupport::writeFile(path("listing"), listing);
    platform::LineReader reader;
    EXPECT_TRUE(reader.open(path("listing")));
    return readTreeListing(reader, argumentDepth, table);
  }
};

TEST_P(TreeListingRead, Table) {
  const ListingCase& c = GetParam();
  ProjectTable table;
  ListingResult result = read(c.listing, table, c.argumentDepth);
  EXPECT_EQ(result.end, c.end);
  EXPECT_EQ(result.line, c.errorLine);
  std::vector<Expected> got;
  for (const ProjectEntry& e : table.entries()) {
    got.push_back({e.path, e.fileCount, e.depth});
    // The read leaves the month map and the tree columns blank. There are 31 columns because
    // depths run from 0 to 30.
    EXPECT_EQ(e.monthMap, std::string(12, ' '));
    EXPECT_EQ(std::string(e.treeColumns.begin(), e.treeColumns.end()), std::string(31, ' '));
  }
  // Has to stop the test on a mismatch, since the loop below indexes both lists by the same
  // number.
  ASSERT_EQ(got.size(), c.projects.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].path, c.projects[i].path) << i;
    EXPECT_EQ(got[i].files, c.projects[i].files) << i;
    EXPECT_EQ(got[i].depth, c.projects[i].depth) << i;
  }
}

// Far longer than the other lines of the table, to show that a line is never split: a second piece
// would count as another file or spoil the header.
const std::string kLongName(3000, 'n');
const std::string kLongProject = "$/A/" + std::string(2000, 'p');

// In the first case $/A gets 2 files: "$B" is a subproject, and blank, "No items found under" and
// "item(s)" lines are not counted. A header is cut at its last colon, so "$/A/B:C:rest" gives
// "$/A/B:C". Depth is held within 0 and 30: the path with 35 slashes would come to 34 and is
// entered as 30.
INSTANTIATE_TEST_SUITE_P(
    Cases, TreeListingRead,
    ::testing::Values(
        ListingCase{"HeadersSubprojectsFilesAndSummaries",
                    "$/A:\r\n$B\r\na.c\r\nb.c\r\n\r\n$/A/B:\r\nx.c\r\n\r\n$/A/B/C:\r\nNo items found under $/A/B/C\r\n"
                    "\r\n4 item(s)\r\n",
                    1,
                    {{"$/A", 2, 0}, {"$/A/B", 1, 1}, {"$/A/B/C", 0, 2}}},
        ListingCase{"LineFeedsOnly", "$/A:\n$B\na.c\n\n$/A/B:\nx.c\n", 1, {{"$/A", 1, 0}, {"$/A/B", 1, 1}}},
        ListingCase{"FileNamedWithADollarReadsAsASubproject", "$/A:\n$money.txt\na.c\n", 1, {{"$/A", 1, 0}}},
        ListingCase{"FileNamesHoldingSummaryTextsAreNotCounted",
                    "$/A:\nlist of item(s).txt\nNo items found under here.txt\na.c\n", 1, {{"$/A", 1, 0}}},
        ListingCase{"LineOfBlanksIsAFile", "$/A:\n   \n", 1, {{"$/A", 1, 0}}},
        ListingCase{"TextAfterTheLastColon", "$/A: (3 items)\n$/A/B:C:rest\n", 1, {{"$/A", 0, 0}, {"$/A/B:C", 0, 1}}},
        ListingCase{"FileLinesBeforeTheFirstHeaderAreIgnored", "stray.c\nother.c\n$/A:\na.c\n", 1, {{"$/A", 1, 0}}},
        ListingCase{"DepthBelowTheArgumentHeldAtZero", "$/:\n$/A:\n$/A/B/C:\n", 3,
                    {{"$/", 0, 0}, {"$/A", 0, 0}, {"$/A/B/C", 0, 0}}},
        ListingCase{"DepthBeyondTheColumnsHeldAt30",
                    "$/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z/1/2/3/4/5/6/7/8/9:\n", 1,
                    {{"$/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z/1/2/3/4/5/6/7/8/9", 0, 30}}},
        ListingCase{"LongFileLineIsOneFile", "$/A:\n" + kLongName + "\n", 1, {{"$/A", 1, 0}}},
        ListingCase{"LongHeaderIsOneProject", kLongProject + ":\n" + kLongName + "\n", 1, {{kLongProject, 1, 1}}},
        ListingCase{"HeaderWithoutColonKeepsItsLineEnd", "$/A:\na.c\n$/A/B\nb.c\n", 1, {{"$/A", 1, 0}},
                    ListingEnd::NoColon, "$/A/B\n"},
        ListingCase{"HeaderWithoutColonAtTheEndOfTheFile", "$/A:\n$/A/B", 1, {{"$/A", 0, 0}}, ListingEnd::NoColon,
                    "$/A/B"},
        ListingCase{"EmptyListing", "", 1, {}},
        ListingCase{"OnlyEmptyAndSummaryLines", "\r\n0 item(s)\r\n\r\n", 1, {}}),
    [](const ::testing::TestParamInfo<ListingCase>& info) { return std::string(info.param.name); });

// Borrows read() from the table's fixture. Its test has no parameter, so GetParam must not be
// called in it.
class TreeListingLimit : public TreeListingRead {};

TEST_F(TreeListingLimit, The9998thHeaderIsEnteredAndThe9999thEndsTheRead) {
  std::string listing;
  for (int i = 1; i <= 9998; ++i) listing += "$/P" + std::to_string(i) + ":\nf\n";
  ProjectTable table;
  EXPECT_EQ(read(listing, table, 1).end, ListingEnd::Read);
  EXPECT_EQ(table.size(), 9998u);

  listing += "$/P9999:\nf\n$/P10000:\n";
  // A fresh table, because the longer listing is read again from its first line.
  ProjectTable full;
  ListingResult result = read(listing, full, 1);
  EXPECT_EQ(result.end, ListingEnd::TableFull);
  EXPECT_EQ(result.line, "$/P9999");
  // The project that ends the read is itself entered, as the last of 9999. Its file line is no
  // longer read, so its count stays 0.
  EXPECT_EQ(full.size(), 9999u);
  EXPECT_EQ(full[9998].fileCount, 0);
}

// Entries 1 and 3, "$/a/B" and "$/A/b", differ only in case, and the search for "$/A/B" must give
// 1. A trailing slash makes a different path.
TEST(ProjectTableIndex, FindsWithoutRegardToLetterCaseAndTheFirstEntryWins) {
  ProjectTable table;
  for (const char* path : {"$/A", "$/a/B", "$/Ä", "$/A/b", "$/x"}) {
    ProjectEntry entry;
    entry.path = path;
    table.add(entry);
  }
  EXPECT_EQ(table.find("$/a"), 0u);
  EXPECT_EQ(table.find("$/A/B"), 1u);
  EXPECT_EQ(table.find("$/Ä"), 2u);
  EXPECT_EQ(table.find("$/ä"), std::nullopt);   // only A-Z fold
  EXPECT_EQ(table.find("$/X"), 4u);
  EXPECT_EQ(table.find("$/A/"), std::nullopt);
  EXPECT_EQ(table.find("$/y"), std::nullopt);
}

// Covers several hits, an empty text and a text without the character.
TEST(CountChar, CountsEveryPlace) {
  EXPECT_EQ(countChar("$/A/B/C", '/'), 3);
  EXPECT_EQ(countChar("", '/'), 0);
  EXPECT_EQ(countChar("$", '/'), 0);
}

}  // namespace
}  // namespace clientreports

// The built programs, run as processes: exit codes as a calling batch sees
// them, console text and the files written.
#include <gtest/gtest.h>

#include "listingtools/tests/listingtools_testing.h"

namespace {

using listingtesting::crlf;
using listingtesting::expectedFile;

class Programs : public listingtesting::ListingToolsTest {
 protected:
  testsupport::RunResult start(const std::string& program, const std::vector<std::string>& args) {
    return testsupport::runProgram(testsupport::programPath(program), args, dir_.path());
  }
};

TEST_F(Programs, CrosswalkConvertsTheListing) {
  write("physical.txt", expectedFile("crosswalk-physical.txt"));
  const auto result = start("crosswalk", {});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find("F  jaaaaaaa   $/Web/index.htm\n\n\n      6 Files  4 Projects\n"), std::string::npos);
}

TEST_F(Programs, WipebatchWritesItsBatch) {
  write("trashlist.txt", crlf(expectedFile("trashlist.txt")));
  const auto result = start("wipebatch", {"trashlist.txt"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "Number of files to be purged =[6]\n");
  EXPECT_EQ(read("purge.bar"), crlf(expectedFile("purge.bar")));
}

TEST_F(Programs, WipebatchWithoutItsListEndsWithOne) {
  const auto result = start("wipebatch", {"trashlist.txt"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out.rfind("\n Unable to open trashlist.txt list of deleted files", 0), 0u);
}

TEST_F(Programs, DropbatchWithoutParameterEndsWithMinusOne) {
  const auto result = start("dropbatch", {});
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_EQ(result.out.rfind("\n dropbatch V1.4 syntax:", 0), 0u);
}

TEST_F(Programs, ReconcileWritesItsReport) {
  write("treecount.txt", listingtesting::treeReport({{3, "$/"}, {2, "$/Src"}, {0, "$/Src/Old"}, {1, "$/Web"}}));
  write("physical.Tue", crlf(expectedFile("crosswalk-report.txt")));
  const auto result = start("reconcile", {"treecount.txt", "physical.Tue"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find("\n      4          4    <--- Total Projects"), std::string::npos);
  EXPECT_NE(read("reconcile.txt").find("\r\n      0          0    <--- Total Files (Differences)"), std::string::npos);
}

TEST_F(Programs, ReconcileWithOneParameterEndsWith253) {
  EXPECT_EQ(start("reconcile", {"treecount.txt"}).exitCode, 253);
}

}  // namespace

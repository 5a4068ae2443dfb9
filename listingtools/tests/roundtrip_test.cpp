// Round trips through the programs that make each input in real use: a
// fixture database, its inventory day report from vaultaudit, the client's
// physical listing of it through crosswalk, both reconciled against a tree
// report of the same tree.
#include <gtest/gtest.h>

#include <filesystem>

#include <map>
#include <sstream>

#include "listingtools/crosswalk.h"
#include "listingtools/reconcile.h"
#include "listingtools/tests/listingtools_testing.h"
#include "tools/fixturedb/fixturedb.h"

namespace {

using listingtesting::crlf;

// Files first, then subprojects; a file shared into a second project; a
// deleted project and a deleted file, which neither listing shows.
const char kDescription[] =
    "file $/readme.txt size=10\n"
    "file $/build.cmd size=7\n"
    "project $/Src\n"
    "file $/Src/main.c size=100\n"
    "file $/Src/util.c size=50\n"
    "file $/Src/gone.c size=5 deleted\n"
    "project $/Src/Old\n"
    "project $/Web\n"
    "file $/Web/index.htm size=20\n"
    "share $/Src/util.c $/Web\n"
    "project $/Attic deleted\n"
    "file $/Attic/old.txt size=1\n";

// Path and physical name of each item line of a day report ("P" or "F", a
// blank, ..., the physical name, ..., the path from its "$").
std::map<std::string, std::string> itemsOf(const std::string& report) {
  std::map<std::string, std::string> items;
  std::istringstream in(report);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (++number <= 3 || line.size() < 2 || (line[0] != 'P' && line[0] != 'F') || line[1] != ' ') continue;
    const std::size_t dollar = line.find('$');
    std::istringstream words(line.substr(2, dollar - 2));
    std::string word, physical;
    while (words >> word)
      if (fixturedb::isPhysicalName(word)) physical = word;
    items[line.substr(dollar)] = physical;
  }
  return items;
}

class RoundTrip : public listingtesting::ListingToolsTest {
 protected:
  void SetUp() override {
    db_ = fixturedb::parseDescription(kDescription);
    fixturedb::writeDatabase(db_, path("db"));
    testsupport::makeDirectories(path("run"));
    write("run/treecount.txt",
          listingtesting::treeReport({{2, "$/"}, {2, "$/Src"}, {0, "$/Src/Old"}, {2, "$/Web"}}));
  }
  // The inventory's day report, made by the built vaultaudit and moved to
  // run/physical.Tue (its own name follows the real weekday).
  void runInventory() {
    auto result = testsupport::runProgram(testsupport::programPath("vaultaudit"), {path("db")}, path("run"));
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    for (const auto& entry : std::filesystem::directory_iterator(path("run"))) {
      const std::string name = entry.path().filename().string();
      if (name.size() == 12 && name.starts_with("physical.") && name != "physical.tot") {
        if (name != "physical.Tue") std::filesystem::rename(entry.path(), path("run/physical.Tue"));
        return;
      }
    }
    FAIL() << "vaultaudit wrote no day report";
  }
  listingtesting::Console inRun(runner::ProgramFunction function, const std::vector<std::string>& args) {
    std::ostringstream out, err;
    listingtesting::Console console;
    console.code = runner::runProgram({"test", function}, args, out, err, path("run"));
    console.out = out.str();
    return console;
  }
  fixturedb::Database db_;
};

// The inventory names the root "$" where the tree report has "$/", so the
// root's files stand in two rows; every other project agrees.
TEST_F(RoundTrip, InventoryDayReportAgainstTheTreeReport) {
  runInventory();
  const auto console = inRun(listingtools::runReconcile, {"treecount.txt", "physical.Tue"});
  EXPECT_EQ(console.code, 0);
  EXPECT_EQ(read("run/reconcile.txt"),
            crlf(listingtesting::reconcileReportHead() +
                 "\n      2<         0    $/"
                 "\n      0          2<   $"
                 "\n\n      2          2    <--- Total Files (Differences)"
                 "\n\n      6          6    <--- Total Files"
                 "\n      4          4    <--- Total Projects"));
}

TEST_F(RoundTrip, PhysicalListingThroughCrosswalkAgainstTheTreeReport) {
  write("run/physical.txt", fixturedb::physicalListing(db_));
  ASSERT_EQ(inRun(listingtools::runCrosswalk, {}).code, 0);
  const auto console = inRun(listingtools::runReconcile, {"treecount.txt", "physical.Tue"});
  EXPECT_EQ(console.code, 0);
  EXPECT_EQ(read("run/reconcile.txt"),
            crlf(listingtesting::reconcileReportHead() +
                 "\n\n      0          0    <--- Total Files (Differences)"
                 "\n\n      6          6    <--- Total Files"
                 "\n      4          4    <--- Total Projects"));
}

// Both day reports name every item by the same physical name (the root
// aside, which the two layouts write differently).
TEST_F(RoundTrip, ConcordanceAndInventoryAgreeOnEveryPhysicalName) {
  runInventory();
  auto inventoryItems = itemsOf(read("run/physical.Tue"));
  write("run/physical.txt", fixturedb::physicalListing(db_));
  ASSERT_EQ(inRun(listingtools::runCrosswalk, {}).code, 0);
  auto concordanceItems = itemsOf(read("run/physical.Tue"));
  ASSERT_EQ(inventoryItems.erase("$"), 1u);
  ASSERT_EQ(concordanceItems.erase("$/"), 1u);
  EXPECT_EQ(concordanceItems.size(), 9u);
  EXPECT_EQ(concordanceItems, inventoryItems);
}

}  // namespace

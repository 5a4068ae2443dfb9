// Round trips through the programs that make each input in real use, on
// fixture databases: the inventory day report from vaultaudit, the client's
// physical listing (from the client double) through crosswalk, and the tree
// report from treecount (listed by the client double), the day reports
// reconciled against the tree report; and the deleted-items list of
// trashlist turned into purge commands by wipebatch.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "clientreports/tests/clientreports_testing.h"
#include "clientreports/treecount.h"
#include "clientreports/trashlist.h"
#include "listingtools/crosswalk.h"
#include "listingtools/reconcile.h"
#include "listingtools/wipebatch.h"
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

using DeletedItemsRoundTrip = clientreports::testing::ClientTest;

// The client double stands in for the client; the wait's sleeps return at
// once; the clock makes crosswalk's day report physical.Tue.
class RoundTrip : public clientreports::testing::ClientTest {
 protected:
  void SetUp() override {
    writeDatabase(kDescription);
    const auto tree = run(clientreports::kTreecountProgram, {"$/"});
    ASSERT_EQ(tree.exitCode, 0) << tree.out << tree.err;
  }
  std::string read(const std::string& name) const { return testsupport::readFile(inWork(name)); }
  // The inventory's day report, made by the built vaultaudit and moved to
  // physical.Tue (its own name follows the real weekday).
  void runInventory() {
    auto result = testsupport::runProgram(testsupport::programPath("vaultaudit"), {path("db")}, work());
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    for (const auto& entry : std::filesystem::directory_iterator(work())) {
      const std::string name = entry.path().filename().string();
      if (name.size() == 12 && name.starts_with("physical.") && name != "physical.tot") {
        if (name != "physical.Tue") std::filesystem::rename(entry.path(), inWork("physical.Tue"));
        return;
      }
    }
    FAIL() << "vaultaudit wrote no day report";
  }
  // The physical listing as the administrator makes it, then crosswalk.
  void runCrosswalk() {
    auto listing = testsupport::runProgram(testsupport::programPath("ssdouble"),
                                           {"physical", "$/", "-r", "-ophysical.txt"}, work());
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    ASSERT_EQ(run(listingtools::kCrosswalkProgram, {}).exitCode, 0);
  }
  testsupport::RunResult reconcile() {
    return run(listingtools::kReconcileProgram, {"treecount.txt", "physical.Tue"});
  }

  testsupport::ScopedClock clock_{1797330030, testsupport::localTimeOf(2026, 12, 15, 10, 20, 30, 2)};
};

// The inventory names the root "$" where the tree report has "$/", so the
// root's files stand in two rows; every other project agrees.
TEST_F(RoundTrip, InventoryDayReportAgainstTheTreeReport) {
  runInventory();
  EXPECT_EQ(reconcile().exitCode, 0);
  EXPECT_EQ(read("reconcile.txt"),
            crlf(listingtesting::reconcileReportHead() +
                 "\n      2<         0    $/"
                 "\n      0          2<   $"
                 "\n\n      2          2    <--- Total Files (Differences)"
                 "\n\n      6          6    <--- Total Files"
                 "\n      4          4    <--- Total Projects"));
}

TEST_F(RoundTrip, PhysicalListingThroughCrosswalkAgainstTheTreeReport) {
  runCrosswalk();
  EXPECT_EQ(reconcile().exitCode, 0);
  EXPECT_EQ(read("reconcile.txt"),
            crlf(listingtesting::reconcileReportHead() +
                 "\n\n      0          0    <--- Total Files (Differences)"
                 "\n\n      6          6    <--- Total Files"
                 "\n      4          4    <--- Total Projects"));
}

// Both day reports name every item by the same physical name (the root
// aside, which the two layouts write differently).
TEST_F(RoundTrip, ConcordanceAndInventoryAgreeOnEveryPhysicalName) {
  runInventory();
  auto inventoryItems = itemsOf(read("physical.Tue"));
  runCrosswalk();
  auto concordanceItems = itemsOf(read("physical.Tue"));
  ASSERT_EQ(inventoryItems.erase("$"), 1u);
  ASSERT_EQ(concordanceItems.erase("$/"), 1u);
  EXPECT_EQ(concordanceItems.size(), 9u);
  EXPECT_EQ(concordanceItems, inventoryItems);
}

// Deleted items whose names the command interpreter would read as its own
// reach purge.bar so that each command names exactly that item.
TEST_F(DeletedItemsRoundTrip, TrashlistThroughWipebatch) {
  writeDatabase("project \"$/R&D (old)\" deleted\n"
                "file \"$/R&D (old)/plan.txt\"\n"
                "file \"$/100% done.txt\" deleted\n"
                "project $/Src\n"
                "file $/Src/main.c\n"
                "file $/Src/gone.c deleted\n");
  ASSERT_EQ(run(clientreports::kTrashlistProgram, {}).exitCode, 0);
  const auto batch = run(listingtools::kWipebatchProgram, {"trashlist.txt"});
  EXPECT_EQ(batch.exitCode, 0);
  EXPECT_EQ(batch.out, "Number of files to be purged =[3]\n");
  EXPECT_EQ(testsupport::readFile(inWork("purge.bar")),
            crlf("ss purge \"$/R&D (old)\" -I- -opurge.log\n"
                 "ss purge \"$/100%% done.txt\" -I- -opurge.log\n"
                 "ss purge \"$/Src/gone.c\" -I- -opurge.log\n"));
}

}  // namespace

// Walks through a ChildIndex against the plain walks that read the data files
// each time: on sound and damaged databases, every path gives the same code,
// message, physical name, trail and names.dat diagnostic lines, and every
// project's log and data file is read once for all the walks.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "nameresolve/namewalks.h"
#include "nameresolve/olderreader.h"
#include "nameresolve/physicalnames.h"
#include "nameresolve/tests/walkfixture.h"
#include "platform/faults.h"
#include "tools/fixturedb/fixturedb.h"
#include "tools/testsupport/testsupport.h"

namespace nameresolve {
namespace {

// What one walk shows.
struct WalkResult {
  int code = 0;
  std::string message;
  std::string physical;
  std::string trail;
  std::string diagnostics;
};

bool operator==(const WalkResult& a, const WalkResult& b) {
  return a.code == b.code && a.message == b.message && a.physical == b.physical && a.trail == b.trail &&
         a.diagnostics == b.diagnostics;
}

std::ostream& operator<<(std::ostream& out, const WalkResult& r) {
  return out << "{code " << r.code << ", message \"" << r.message << "\", physical " << r.physical << ", trail \""
             << r.trail << "\", diagnostics \"" << r.diagnostics << "\"}";
}

// Paths that reach every outcome of a lookup: found first, found late, not
// found, below a file, unknown type, deleted, matched by case and by blanks
// as "_", a long name, and the largest physical name.
const std::vector<std::string> kPaths = {
    "$",
    "$/Src",
    "$/readme.txt",
    "$/Src/Lib/Deep/x.c",
    "$/SRC/lib/DEEP",
    "$/Src/gone.c",
    "$/Src/purged.c",
    "$/Nothing",
    "$/odd.bin",
    "$/Old/Sub/y.c",
    "$/Old/dead.c",
    "$/Empty/x",
    "$/My Project",
    "$/my_project",
    "$/A long file name that is longer than thirty three characters.txt",
    "$/Src/Main File.c/x",
    "$/Src/last.c",
    "$/Src/Lib/nothing",
};

// A change made to the database before the walks.
struct Damage {
  const char* name;
  bool diagnostics;   // some plain walks print names.dat diagnostic lines
  std::function<void(const std::string& dir, const fixturedb::WrittenDatabase& written)> apply;
};

void cut(const std::string& file, std::uint64_t size) { fixturedb::truncateFile(file, size); }
void patch(const std::string& file, std::uint64_t offset, const std::string& bytes) {
  fixturedb::patchBytes(file, offset, bytes);
}

const Damage kDamages[] = {
    {"Sound", false, [](const std::string&, const fixturedb::WrittenDatabase&) {}},
    // The root's first child is baaaaaaa (Src): its name made unusable.
    {"FirstChildNameNotEightLetters", false,
     [](const std::string& d, const auto&) { patch(d + "/a/aaaaaaaa.a", 54, std::string("baaa/../", 8)); }},
    {"SecondRecordOfAnotherType", false, [](const std::string& d, const auto&) { patch(d + "/a/aaaaaaaa.a", 64 + 4, "PF"); }},
    {"RootDataFileShorterThanItsJpCount", false,
     [](const std::string& d, const auto&) { cut(d + "/a/aaaaaaaa.a", 64 * 3 + 10); }},
    {"DataFileLetterNotAOrB", false, [](const std::string& d, const auto&) { patch(d + "/b/baaaaaaa", 52 + 55, "c"); }},
    {"LogFileCutInItsDh", false, [](const std::string& d, const auto&) { cut(d + "/b/baaaaaaa", 100); }},
    {"MissingDataFileOfLib", false, [](const std::string& d, const auto&) { std::remove((d + "/d/daaaaaaa.a").c_str()); }},
    {"MissingLogFileOfLib", false, [](const std::string& d, const auto&) { std::remove((d + "/d/daaaaaaa").c_str()); }},
    // Every long name's entry with a DataLen of 0: each read of one prints a
    // diagnostic line.
    {"NamesEntriesUnreadable", true,
     [](const std::string& d, const fixturedb::WrittenDatabase& written) {
       for (const fixturedb::WrittenItem& item : written.items)
         if (item.namesOffset != 0) patch(fixturedb::namesFilePath(d), item.namesOffset, std::string(4, '\0'));
     }},
};

class NameresolveChildIndex : public testsupport::TempDirTest, public ::testing::WithParamInterface<Damage> {
 protected:
  void SetUp() override {
    dir_ = path("data");
    const fixturedb::WrittenDatabase written = testing::writeWalkDatabase(dir_);
    GetParam().apply(dir_, written);
    database_.emplace(dir_, diagnostics_);
    ASSERT_TRUE(database_->opened());
  }
  void TearDown() override { database_.reset(); }

  WalkResult walk(const std::string& logical, ChildIndex* index) {
    WalkResult r;
    std::ostringstream trail;
    std::string children;
    diagnostics_.str("");
    const InfoCodeStatus& s = walkLogicalPath(
        r.physical, children, logical, "walk()",
        [&trail](int level, const std::string& physical, const std::string& name, bool deleted) {
          trail << level << ' ' << physical << ' ' << name << (deleted ? " deleted" : "") << ';';
        },
        index);
    r.code = s.code;
    r.message = s.message;
    r.trail = trail.str();
    r.diagnostics = diagnostics_.str();
    return r;
  }

  std::string dir_;
  std::ostringstream diagnostics_;
  std::optional<testing::WalkDatabaseScope> database_;
};

TEST_P(NameresolveChildIndex, EveryPathWalksAsThePlainWalk) {
  std::vector<WalkResult> plain;
  int withDiagnostics = 0;
  for (const std::string& p : kPaths) {
    plain.push_back(walk(p, nullptr));
    if (!plain.back().diagnostics.empty()) ++withDiagnostics;
  }
  EXPECT_EQ(withDiagnostics > 0, GetParam().diagnostics);
  // Twice through one index: the second round is served by what the first
  // one read.
  ChildIndex index;
  for (int round = 1; round <= 2; ++round) {
    for (std::size_t i = 0; i < kPaths.size(); ++i)
      EXPECT_EQ(walk(kPaths[i], &index), plain[i]) << "path " << kPaths[i] << ", round " << round;
  }
  // In the opposite order, on a fresh index.
  ChildIndex reversed;
  for (std::size_t i = kPaths.size(); i-- > 0;)
    EXPECT_EQ(walk(kPaths[i], &reversed), plain[i]) << "path " << kPaths[i] << ", reversed";
}

// The plain walk fills the children list; through the index it stays empty.
TEST_P(NameresolveChildIndex, IndexedWalkLeavesTheChildrenListEmpty) {
  ChildIndex index;
  std::string physical, children = "earlier";
  walkLogicalPath(physical, children, "$/Nothing", "walk()", {}, &index);
  EXPECT_EQ(children, "");
}

INSTANTIATE_TEST_SUITE_P(Databases, NameresolveChildIndex, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// Opens of each file of the data directory while the object lives.
class OpenCounter {
 public:
  OpenCounter()
      : fault_([this](platform::SysOp op, const std::string& path) {
          if (op == platform::SysOp::Open) ++opens[path];
          return platform::Fault{};
        }) {}
  std::map<std::string, int> opens;

 private:
  platform::ScopedFault fault_;
};

struct ShapeCase {
  const char* name;
  int projects;
  int perParent;   // children of each project before the next level begins; 0: all below the root
};

class NameresolveChildIndexShapes : public testsupport::TempDirTest, public ::testing::WithParamInterface<ShapeCase> {};

// However the tree is shaped, walking every project's path opens each
// project's log file and data file at most once, where the plain walks open
// the root's data file once per path.
TEST_P(NameresolveChildIndexShapes, EveryFileIsOpenedOnceForAllTheWalks) {
  const ShapeCase& c = GetParam();
  fixturedb::Database db;
  std::vector<fixturedb::ItemId> parents{fixturedb::kRoot};
  std::size_t parent = 0;
  for (int i = 0; i < c.projects; ++i) {
    if (c.perParent > 0 && i > 0 && i % c.perParent == 0) ++parent;
    parents.push_back(db.addProject(parents[parent], "Project " + std::to_string(i)));
    db.addFile(parents.back(), "f" + std::to_string(i) + ".c", 1);
  }
  const std::string dir = path("data");
  const fixturedb::WrittenDatabase written = fixturedb::writeDatabase(db, dir);
  std::ostringstream diagnostics;
  std::optional<testing::WalkDatabaseScope> database(std::in_place, dir, diagnostics);
  ASSERT_TRUE(database->opened());

  ChildIndex index;
  OpenCounter counter;
  int walked = 0;
  for (std::size_t id = 1; id < written.items.size(); ++id) {
    const fixturedb::WrittenItem& item = written.items[id];
    if (item.kind != fixturedb::ItemKind::Project) continue;
    std::string physical, children;
    const InfoCodeStatus& s = walkLogicalPath(physical, children, item.logicalPath, "walk()", {}, &index);
    ASSERT_EQ(s.code, 0) << item.logicalPath << ": " << s.message;
    ASSERT_EQ(physical, item.physical);
    ++walked;
  }
  database.reset();
  ASSERT_EQ(walked, c.projects);
  int total = 0;
  for (const auto& [file, count] : counter.opens) {
    EXPECT_EQ(count, 1) << file;
    total += count;
  }
  // A log file and a data file for each project that has children.
  EXPECT_LE(total, 2 * c.projects + 2);
}

INSTANTIATE_TEST_SUITE_P(Shapes, NameresolveChildIndexShapes,
                         ::testing::Values(ShapeCase{"Flat", 300, 0}, ShapeCase{"Chain", 60, 1},
                                           ShapeCase{"Bushy", 300, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nameresolve

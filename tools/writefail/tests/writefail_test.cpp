// Every write, flush, rename and close of every file a program writes (its
// reports, batches, lists and working files), failed in turn. A clean run of
// each program on a fixture numbers those operations; then one run per
// operation fails that one alone. Each such run must end with the program's
// code for that file, leave the file's final name absent or as it was before
// the run, and leave no file behind that the clean run did not leave (no
// temporary file, no working file). The client is answered in the test's
// own process by the client double, so that every run of a program meets
// the same listings in the same order whatever the machine's load; running
// batches through the system's own interpreter is the end-to-end tests'.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "clientreports/accessscan.h"
#include "clientreports/lockedlist.h"
#include "clientreports/trashlist.h"
#include "clientreports/treecount.h"
#include "inventory/vaultaudit.h"
#include "journalreports/monthtally.h"
#include "journalreports/scratchcheck.h"
#include "listingtools/crosswalk.h"
#include "listingtools/dropbatch.h"
#include "listingtools/reconcile.h"
#include "listingtools/tests/listingtools_testing.h"
#include "listingtools/wipebatch.h"
#include "itemfind/itemfind.h"
#include "platform/batch.h"
#include "rights/grantlist.h"
#include "rights/guardswitch.h"
#include "runsupport/runsupport.h"
#include "tools/fixturedb/fixturedb.h"
#include "tools/ssdouble/ssdouble.h"
#include "tools/testsupport/everyprogram.h"
#include "tools/testsupport/testsupport.h"
#include "winutils/datemove.h"
#include "winutils/foldermeter.h"
#include "winutils/spacewatch.h"

namespace {

namespace fs = std::filesystem;
using platform::SysOp;

// What the fixture lays out under `top` before the files of the case.
enum class Base {
  None,
  Database,       // top/db: a small tree, two users and their rights
  Server,         // top/server: um.dat with two users
  ServerFolders,  // the same with a users folder for each, one with a scratch path
};

// Where a file must stand after a run in which an operation on it failed.
enum class Kept {
  AsBefore,       // its final name absent, or holding what it held before the run
  AsShown,        // a database byte written in place: the file holds the state the
                  // console shows, the one before the run or the one asked for
  LeftForNextRun, // a working file that an abnormal end leaves as it is and the
                  // next run writes anew
  LineLost,       // a log whose line that cannot be written is not noticed: the run
                  // goes on to its usual end
};

// A file the program writes, and how a run ends when an operation on it
// fails: every operation, or only those of one kind (the nth of that kind on
// the file, or any of them).
struct Output {
  const char* name;                      // relative to top; a temporary name beside it counts as it
  std::optional<SysOp> op;               // none: every operation on the file
  int occurrence;                        // -1: every one of that kind
  int exitCode;
  Kept kept;
  const char* finalName = nullptr;       // where a rename puts the file, when that is another name
};

struct WriteFailCase {
  const char* name;
  const runner::Program* program;
  Base base;
  std::vector<std::pair<std::string, std::string>> files;   // relative to top, with their bytes
  std::vector<std::string> args;                            // "@" at the start stands for top; kTopDrive
                                                            // for the letter of a drive that holds it
  std::vector<Output> outputs;                              // every file the clean run writes
  std::vector<std::string> mayStay = {};                    // files an abnormal end leaves behind
};

void PrintTo(const WriteFailCase& c, std::ostream* os) { *os << c.name; }

void layOut(Base base, const std::string& top) {
  fixturedb::ServerTree server;
  server.users = {fixturedb::UserFields{"alice"}, fixturedb::UserFields{"bob"}};
  switch (base) {
    case Base::None:
      return;
    case Base::Database:
      everyprogram::writeDatabase(top);
      return;
    case Base::ServerFolders:
      server.folders = {fixturedb::UserFolder{"alice", "[alice]\r\nTemp_Path = c:\\temp\r\n"},
                        fixturedb::UserFolder{"bob", "Editor = notepad\r\n"}};
      [[fallthrough]];
    case Base::Server:
      fixturedb::writeServerTree(server, top + "/server");
      return;
  }
}

constexpr int kEvery = -1;

// An argument that stands for the letter of a drive holding top: T, which the
// run settings map to top/drive-t, where letters are mapped by setting; the
// letter of top's own drive where the system has drive letters.
constexpr char kTopDrive[] = "@drive";

const std::vector<WriteFailCase>& cases() {
  using listingtesting::expectedFile;
  using namespace clientreports;
  using Op = SysOp;
  static const std::vector<WriteFailCase> table = {
      {"vaultaudit", &inventory::kVaultauditProgram, Base::Database, {}, {"@/db"},
       {{"work/vaultaudit.log", {}, kEvery, 0, Kept::LineLost},
        {"work/krt.dat", Op::Flush, kEvery, runsupport::exitMapFlushFailed, Kept::LeftForNextRun},
        {"work/krt.dat", Op::Close, 1, runsupport::exitMapCloseFailed, Kept::LeftForNextRun},
        {"work/krt.dat", {}, kEvery, runsupport::exitFileWriteFailed, Kept::LeftForNextRun},
        {"work/physical.Thu", {}, kEvery, runsupport::exitFileWriteFailed, Kept::AsBefore},
        {"work/physical.tot", {}, kEvery, runsupport::exitFileWriteFailed, Kept::AsBefore}},
       {"work/krt.dat"}},
      {"itemfind", &itemfind::kItemfindProgram, Base::Database, {}, {"$/A/B/main.c", "@/db"}, {}},
      {"grantlist", &rights::kGrantlistProgram, Base::Database, {{"work/grantlist.txt", "an earlier report\r\n"}},
       {"@/db"}, {{"work/grantlist.txt", {}, kEvery, rights::kGrantlistReportWriteFailed, Kept::AsBefore}}},
      {"guardswitch", &rights::kGuardswitchProgram, Base::Database, {}, {"ENABLE", "@/db"},
       {{"db/rights.dat", {}, kEvery, rights::kGuardswitchFlagWriteBackFailed, Kept::AsShown}}},
      {"treecount", &kTreecountProgram, Base::Database, {}, {"$/A"},
       {{"work/treecount.bat", {}, kEvery, kTreecountBatchNotWritten, Kept::AsBefore},
        {"work/treecount.txt", {}, kEvery, kTreecountReportNotWritten, Kept::AsBefore}}},
      {"accessscan", &kAccessscanProgram, Base::Database, {{"listings/refused.txt", "bob $/A/B\n"}},
       {"$/A", "-Ybob,tulips", "-RN"},
       {{"work/accessscan.bat", Op::Write, 0, kAccessscanListingBatchNotWritten, Kept::AsBefore},
        {"work/accessscan.bat", Op::Close, 0, kAccessscanListingBatchNotWritten, Kept::AsBefore},
        {"work/accessscan.bat", Op::Move, 0, kAccessscanListingBatchNotWritten, Kept::AsBefore},
        {"work/accessscan.bat", {}, kEvery, kAccessscanHistoryBatchNotWritten, Kept::AsBefore},
        {"work/accessscan.txt", {}, kEvery, kAccessscanReportNotWritten, Kept::AsBefore}},
       {"work/accessscan.bat", "work/accessscan.$$1", "work/accessscan.$$2"}},
      {"lockedlist", &kLockedlistProgram, Base::Database,
       {{"listings/status.txt", "$/A/B:\r\nmain.c              alice           1/15/04  9:30a  C:\\work\r\n"
                                "util.c              ghost           1/16/04  9:30a  C:\\work\r\n\r\n"},
        {"work/unco.bat", "an earlier undo batch\r\n"}},
       {"@/db"},
       {{"work/lockedlist.bat", {}, kEvery, kLockedlistBatchNotWritten, Kept::AsBefore},
        {"work/lockedlist.txt", {}, kEvery, kLockedlistReportNotWritten, Kept::AsBefore},
        {"work/unco.bat", {}, kEvery, kLockedlistUndoBatchNotWritten, Kept::AsBefore}}},
      {"trashlist", &kTrashlistProgram, Base::Database, {{"work/trashlist.txt", "an earlier list\r\n"}}, {},
       {{"work/trashlist.bat", {}, kEvery, kTrashlistBatchNotWritten, Kept::AsBefore},
        {"work/trashlist.txt", {}, kEvery, kTrashlistListNotWritten, Kept::AsBefore}},
       {"work/trashlist.bat", "work/trashlist.$$$"}},
      {"crosswalk", &listingtools::kCrosswalkProgram, Base::None,
       {{"work/physical.txt", expectedFile("crosswalk-physical.txt")}, {"work/physical.tot", "an earlier total\r\n"}},
       {},
       {{"work/physical.Thu", {}, kEvery, listingtools::kCrosswalkReportFailed, Kept::AsBefore},
        {"work/physical.tot", {}, kEvery, listingtools::kCrosswalkTotalsFailed, Kept::AsBefore}}},
      {"reconcile", &listingtools::kReconcileProgram, Base::None,
       {{"work/treecount.txt", listingtesting::treeReport({{2, "$/"}, {1, "$/A"}, {4, "$/C"}})},
        {"work/physical.Tue", expectedFile("crosswalk-report.txt")}},
       {"treecount.txt", "physical.Tue"},
       {{"work/reconcile.txt", {}, kEvery, listingtools::kReconcileOutputFailed, Kept::AsBefore}}},
      {"dropbatch", &listingtools::kDropbatchProgram, Base::None, {{"work/delete.lst", "$/A/B\r\n$/A\r\n"}},
       {"delete.lst"}, {{"work/ssdel.bar", {}, kEvery, listingtools::kDropbatchFailed, Kept::AsBefore}}},
      {"wipebatch", &listingtools::kWipebatchProgram, Base::None,
       {{"work/trashlist.txt", expectedFile("trashlist.txt")}}, {"trashlist.txt"},
       {{"work/purge.bar", {}, kEvery, listingtools::kWipebatchBatchFailed, Kept::AsBefore}}},
      {"monthtally", &journalreports::kMonthtallyProgram, Base::Server,
       {{"journal/transaction.log", "User: alice Date: 1/15/04 Time: 9:05a\nUser: carol Date: 3/02/04 Time: 1:15p\n"}},
       {"-U012004", "@/server/data", "@/journal"},
       {{"work/monthtally.txt", {}, kEvery, journalreports::kMonthtallyReportWrite, Kept::AsBefore}}},
      {"scratchcheck", &journalreports::kScratchcheckProgram, Base::ServerFolders, {}, {"@/server"},
       {{"work/scratchcheck.log", {}, kEvery, journalreports::kScratchcheckFailed, Kept::AsBefore}}},
      {"datemove", &winutils::kDatemoveProgram, Base::None, {{"work/source.log", "a log\n"}},
       {"source.log", "moved_ccyymmdd.log"},
       {{"work/source.log", {}, kEvery, winutils::kDatemoveMoveFailed, Kept::AsBefore, "work/moved_20040115.log"}}},
      {"foldermeter", &winutils::kFoldermeterProgram, Base::None,
       {{"tree/a.txt", std::string(1000, 'a')}, {"tree/sub/b.txt", std::string(3000, 'b')}}, {"../tree", "1", "-r"},
       {{"work/foldermeter.txt", {}, kEvery, winutils::kFoldermeterOverOrFailed, Kept::AsBefore}}},
      {"spacewatch", &winutils::kSpacewatchProgram, Base::None, {{"drive-t/.keep", ""}}, {kTopDrive, "M", "100"}, {}},
  };
  return table;
}

using everyprogram::filesUnder;

const char* opName(SysOp op) {
  switch (op) {
    case SysOp::Write: return "write";
    case SysOp::Flush: return "flush";
    case SysOp::Move: return "rename";
    case SysOp::Close: return "close";
    default: return "another operation";
  }
}

// The operations of a run, one per line, for a failure message.
std::string listOf(const std::vector<testsupport::Operation>& operations) {
  std::string text;
  for (std::size_t k = 0; k < operations.size(); ++k)
    text += "  " + std::to_string(k) + " " + opName(operations[k].op) + " " + operations[k].path + "\n";
  return text;
}

// The file an operation works on, by its final name: a temporary name
// "<name>.tmp" or "<name>.<hex digits>.tmp" counts as the name.
std::string finalNameOf(const std::string& file) {
  static const std::regex temporary(R"(^(.*?)(\.[0-9a-f]+)?\.tmp$)");
  std::smatch match;
  return std::regex_match(file, match, temporary) ? match[1].str() : file;
}

struct Outcome {
  testsupport::RunResult result;
  std::map<std::string, std::string> files;
  std::vector<testsupport::Operation> operations;
};

class EveryWriteFailed : public testsupport::TempDirTest, public ::testing::WithParamInterface<WriteFailCase> {
 protected:
  std::string top() const { return path("top"); }
  std::string work() const { return path("top/work"); }

  // The path an operation names, relative to top ("" outside it).
  std::string underTop(const std::string& name) const {
    const fs::path full = fs::path(name).is_absolute() ? fs::path(name) : fs::path(work()) / name;
    const std::string relative = full.lexically_normal().lexically_relative(top()).generic_string();
    return relative.empty() || relative.rfind("..", 0) == 0 ? std::string() : relative;
  }

  void prepare() {
    fs::remove_all(top());
    for (const char* folder : {"/work", "/listings"}) testsupport::makeDirectories(top() + folder);
    layOut(GetParam().base, top());
    for (const auto& [name, bytes] : GetParam().files) {
      testsupport::makeDirectories(fs::path(top() + "/" + name).parent_path().string());
      testsupport::writeFile(top() + "/" + name, bytes);
    }
  }

  std::vector<std::string> args() const {
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args) {
      if (arg == kTopDrive) args.push_back(testsupport::kPosix ? "T" : top().substr(0, 1));
      else args.push_back(arg.rfind('@', 0) == 0 ? top() + arg.substr(1) : arg);
    }
    return args;
  }

  // Runs the program on a fresh fixture, numbering the operations on the
  // files it writes and failing the one numbered failAt.
  Outcome runOnce(std::size_t failAt, platform::ErrorKind error) {
    prepare();
    before_ = filesUnder(top());
    auto seen = std::make_shared<std::vector<testsupport::Operation>>();
    // Written files: those a write, flush or rename names.
    auto written = std::make_shared<std::set<std::string>>();
    auto counts = [this, written](SysOp op, const std::string& name) {
      const std::string file = underTop(name);
      if (file.empty()) return false;
      if (op == SysOp::Write || op == SysOp::Move || op == SysOp::Flush) written->insert(file);
      return (op == SysOp::Write || op == SysOp::Flush || op == SysOp::Move || op == SysOp::Close) &&
             written->count(file) != 0;
    };
    Outcome outcome;
    platform::setBatchCommandsRunnerForTesting(
        [](const std::vector<platform::BatchCommand>& commands, const std::string& directory) {
          EXPECT_TRUE(ssdouble::answerBatchHere(commands, directory)) << directory;
        });
    {
      platform::ScopedFault fault(testsupport::failOperationAt(counts, failAt, error, seen));
      outcome.result = testsupport::runInProcess(*GetParam().program, args(), work());
    }
    platform::setBatchCommandsRunnerForTesting({});
    outcome.files = filesUnder(top());
    outcome.operations = *seen;
    return outcome;
  }

  std::map<std::string, std::string> before_;

  everyprogram::RunSettings settings_{path("top")};
};

// The entry of the table for the nth operation of its kind on a file.
const Output* outputFor(const WriteFailCase& c, const std::string& file, SysOp op, int occurrence) {
  for (const Output& output : c.outputs)
    if (file == output.name && (!output.op || *output.op == op) &&
        (output.occurrence == kEvery || output.occurrence == occurrence))
      return &output;
  return nullptr;
}

TEST_P(EveryWriteFailed, EndsWithTheProgramsCodeAndLeavesNoCompleteOrTemporaryFile) {
  const WriteFailCase& c = GetParam();
  everyprogram::FixedDiskSpace space;
  const Outcome clean = runOnce(static_cast<std::size_t>(-1), platform::err::none);
  ASSERT_EQ(clean.result.exitCode, 0) << clean.result.out << clean.result.err;

  // Every operation of the clean run has its entry, and every entry is reached.
  std::set<std::string> reached;
  std::vector<const Output*> expected;
  std::map<std::pair<std::string, SysOp>, int> occurrences;
  for (const testsupport::Operation& operation : clean.operations) {
    const std::string file = finalNameOf(underTop(operation.path));
    const Output* output = outputFor(c, file, operation.op, occurrences[{file, operation.op}]++);
    ASSERT_NE(output, nullptr) << "no entry for the " << opName(operation.op) << " of " << file;
    expected.push_back(output);
    reached.insert(output->name);
  }
  for (const Output& output : c.outputs) EXPECT_EQ(reached.count(output.name), 1u) << output.name << " never written";

  for (std::size_t i = 0; i < clean.operations.size(); ++i) {
    const testsupport::Operation& target = clean.operations[i];
    const Output& output = *expected[i];
    SCOPED_TRACE(testing::Message() << "operation " << i << ": the " << opName(target.op) << " of "
                                    << underTop(target.path));
    const Outcome failed = runOnce(i, target.op == SysOp::Write ? platform::err::noSpace : platform::err::io);
    // The run is the clean one up to the failed operation.
    ASSERT_GT(failed.operations.size(), i) << "clean run:\n"
                                           << listOf(clean.operations) << "this run:\n"
                                           << listOf(failed.operations) << failed.result.out;
    for (std::size_t k = 0; k <= i; ++k) {
      ASSERT_TRUE(failed.operations[k].op == clean.operations[k].op &&
                  failed.operations[k].path == clean.operations[k].path)
          << "operation " << k << " differs; clean run:\n"
          << listOf(clean.operations) << "this run:\n"
          << listOf(failed.operations) << failed.result.out;
    }
    EXPECT_EQ(failed.result.exitCode, output.exitCode) << failed.result.out << failed.result.err;

    auto standsAsBefore = [&](const std::string& name) {
      const auto now = failed.files.find(name);
      const auto earlier = before_.find(name);
      if (now == failed.files.end()) return true;
      return earlier != before_.end() && earlier->second == now->second;
    };
    switch (output.kept) {
      case Kept::AsBefore:
        EXPECT_TRUE(standsAsBefore(output.name)) << output.name << " looks written";
        if (output.finalName != nullptr) {
          EXPECT_TRUE(standsAsBefore(output.finalName)) << output.finalName << " looks written";
        }
        break;
      case Kept::AsShown: {
        const bool showsNew = failed.result.out.find("ENABLED") != std::string::npos;
        EXPECT_EQ(failed.files.at(output.name), (showsNew ? clean.files : before_).at(output.name))
            << failed.result.out;
        break;
      }
      case Kept::LeftForNextRun:
      case Kept::LineLost:
        break;
    }
    // Nothing stands that neither the fixture nor the clean run left.
    for (const auto& [name, bytes] : failed.files) {
      (void)bytes;
      const bool known = before_.count(name) != 0 || clean.files.count(name) != 0 ||
                         std::find(c.mayStay.begin(), c.mayStay.end(), name) != c.mayStay.end();
      EXPECT_TRUE(known && finalNameOf(name) == name) << name << " left behind";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllSeventeen, EveryWriteFailed, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EveryWriteFailedTable, HoldsEachProgramOnce) { EXPECT_TRUE(everyprogram::holdsEveryProgramOnce(cases())); }

}  // namespace

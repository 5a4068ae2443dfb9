// Every program of the suite run twice in one process, through the runner,
// each time on the same fresh fixture: both runs end with the same exit code,
// the same console and the same files. A program that left process-wide state
// behind (names.dat, an info-code status, the data directory) would see it in
// its second run.
// The same fixtures serve the built programs: a second run in a directory
// another run holds, and a run started with its standard output closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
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
#include "nameresolve/olderinfocode.h"
#include "nameresolve/physicalnames.h"
#include "platform/batch.h"
#include "platform/clock.h"
#include "platform/drive.h"
#include "platform/faults.h"
#include "platform/filelock.h"
#include "platform/path.h"
#include "platform/socket.h"
#include "recordlib/infocode.h"
#include "recordlib/namesfile.h"
#include "rights/grantlist.h"
#include "rights/guardswitch.h"
#include "tools/fixturedb/fixturedb.h"
#include "tools/testsupport/everyprogram.h"
#include "tools/testsupport/testsupport.h"
#include "winutils/datemove.h"
#include "winutils/foldermeter.h"
#include "winutils/spacewatch.h"

namespace {

namespace fs = std::filesystem;
using testsupport::writeFile;

using everyprogram::filesUnder;
using everyprogram::writeDatabase;

// Writes what the program reads under `top` (its working directory is
// top/work, made beforehand) and gives its arguments.
using Prepare = std::function<std::vector<std::string>(const std::string& top)>;

struct TwiceCase {
  const char* name;
  const runner::Program* program;
  int exitCode;   // of each run
  Prepare prepare;
};

// A failing case names its program, not its bytes.
void PrintTo(const TwiceCase& c, std::ostream* os) { *os << c.name; }

const std::vector<TwiceCase>& cases() {
  static const std::vector<TwiceCase> table = {
      {"vaultaudit", &inventory::kVaultauditProgram, 0,
       [](const std::string& top) {
         writeDatabase(top);
         return std::vector<std::string>{top + "/db"};
       }},
      {"itemfind", &itemfind::kItemfindProgram, 0,
       [](const std::string& top) {
         writeDatabase(top);
         return std::vector<std::string>{"$/A/B/main.c", top + "/db"};
       }},
      {"grantlist", &rights::kGrantlistProgram, 0,
       [](const std::string& top) {
         writeDatabase(top);
         return std::vector<std::string>{top + "/db"};
       }},
      {"guardswitch", &rights::kGuardswitchProgram, 0,
       [](const std::string& top) {
         writeDatabase(top);
         return std::vector<std::string>{"ENABLE", top + "/db"};
       }},
      {"treecount", &clientreports::kTreecountProgram, 0,
       [](const std::string& top) {
         writeDatabase(top);
         return std::vector<std::string>{"$/A"};
       }},
      {"accessscan", &clientreports::kAccessscanProgram, 0,
       [](const std::string& top) {
         writeDatabase(top);
         writeFile(top + "/listings/refused.txt", "bob $/A/B\n");
         return std::vector<std::string>{"$/A", "-Ybob,tulips", "-RN"};
       }},
      {"lockedlist", &clientreports::kLockedlistProgram, 0,
       [](const std::string& top) {
         writeDatabase(top);
         writeFile(top + "/listings/status.txt",
                   "$/A/B:\r\nmain.c              alice           1/15/04  9:30a  C:\\work\r\n"
                   "util.c              ghost           1/16/04  9:30a  C:\\work\r\n\r\n");
         return std::vector<std::string>{top + "/db"};
       }},
      {"trashlist", &clientreports::kTrashlistProgram, 0,
       [](const std::string& top) {
         writeDatabase(top);
         return std::vector<std::string>{};
       }},
      {"crosswalk", &listingtools::kCrosswalkProgram, 0,
       [](const std::string& top) {
         writeFile(top + "/work/physical.txt", listingtesting::expectedFile("crosswalk-physical.txt"));
         return std::vector<std::string>{};
       }},
      {"reconcile", &listingtools::kReconcileProgram, 0,
       [](const std::string& top) {
         writeFile(top + "/work/treecount.txt", listingtesting::treeReport({{2, "$/"}, {1, "$/A"}, {4, "$/C"}}));
         writeFile(top + "/work/physical.Tue", listingtesting::expectedFile("crosswalk-report.txt"));
         return std::vector<std::string>{"treecount.txt", "physical.Tue"};
       }},
      {"dropbatch", &listingtools::kDropbatchProgram, 0,
       [](const std::string& top) {
         writeFile(top + "/work/delete.lst", "$/A/B\r\n$/A\r\n");
         return std::vector<std::string>{"delete.lst"};
       }},
      {"wipebatch", &listingtools::kWipebatchProgram, 0,
       [](const std::string& top) {
         writeFile(top + "/work/trashlist.txt", listingtesting::expectedFile("trashlist.txt"));
         return std::vector<std::string>{"trashlist.txt"};
       }},
      {"monthtally", &journalreports::kMonthtallyProgram, 0,
       [](const std::string& top) {
         fixturedb::ServerTree tree;
         tree.users = {fixturedb::UserFields{"alice"}, fixturedb::UserFields{"bob"}};
         fixturedb::writeServerTree(tree, top + "/server");
         testsupport::makeDirectories(top + "/journal");
         writeFile(top + "/journal/transaction.log",
                   "User: alice Date: 1/15/04 Time: 9:05a\nUser: carol Date: 3/02/04 Time: 1:15p\n");
         return std::vector<std::string>{"-U012004", top + "/server/data", top + "/journal"};
       }},
      {"scratchcheck", &journalreports::kScratchcheckProgram, 0,
       [](const std::string& top) {
         fixturedb::ServerTree tree;
         tree.users = {fixturedb::UserFields{"alice"}, fixturedb::UserFields{"bob"}};
         tree.folders = {fixturedb::UserFolder{"alice", "[alice]\r\nTemp_Path = c:\\temp\r\n"},
                         fixturedb::UserFolder{"bob", "Editor = notepad\r\n"}};
         fixturedb::writeServerTree(tree, top + "/server");
         return std::vector<std::string>{top + "/server"};
       }},
      {"datemove", &winutils::kDatemoveProgram, 0,
       [](const std::string& top) {
         writeFile(top + "/work/source.log", "a log\n");
         return std::vector<std::string>{"source.log", "moved_ccyymmdd.log"};
       }},
      {"foldermeter", &winutils::kFoldermeterProgram, 0,
       [](const std::string& top) {
         testsupport::makeDirectories(top + "/tree/sub");
         writeFile(top + "/tree/a.txt", std::string(1000, 'a'));
         writeFile(top + "/tree/sub/b.txt", std::string(3000, 'b'));
         return std::vector<std::string>{"../tree", "1", "-r"};
       }},
      {"spacewatch", &winutils::kSpacewatchProgram, 0,
       [](const std::string& top) {
         testsupport::makeDirectories(top + "/drive-t");
         return std::vector<std::string>{std::string(1, everyprogram::kDrive), "M", "100"};
       }},
  };
  return table;
}

// What an earlier run of another program could have left in the process:
// a data directory, failed statuses of both reader editions, names.dat open
// on another file with its diagnostics sent elsewhere.
void leaveStateBehind(const std::string& elsewhere, std::ostream& diagnostics) {
  nameresolve::setDataDirectory(elsewhere);
  nameresolve::setInfoCode("leftBehind()", "ERROR : ", -9);
  recordlib::setInfoCode("leftBehind()", "ERROR : ", -10);
  writeFile(elsewhere + "/names.dat", std::string(64, 'x'));
  recordlib::openNamesDat(elsewhere + "/names.dat");
  recordlib::setNamesDiagnosticStream(diagnostics);
}

struct Outcome {
  testsupport::RunResult result;
  std::map<std::string, std::string> files;
};

class EveryProgramTwice : public testsupport::TempDirTest, public ::testing::WithParamInterface<TwiceCase> {
 protected:
  std::string top() const { return path("top"); }

  Outcome runOnAFreshFixture() {
    fs::remove_all(top());
    testsupport::makeDirectories(top() + "/work");
    testsupport::makeDirectories(top() + "/listings");
    const std::vector<std::string> args = GetParam().prepare(top());
    Outcome outcome;
    outcome.result = testsupport::runInProcess(*GetParam().program, args, top() + "/work");
    platform::waitForStartedBatchesForTesting();
    outcome.files = filesUnder(top());
    return outcome;
  }

  everyprogram::RunSettings settings_{path("top")};
};

TEST_P(EveryProgramTwice, GivesTheSameExitCodeConsoleAndFiles) {
  everyprogram::FixedDiskSpace space;
  const Outcome first = runOnAFreshFixture();
  std::ostringstream strayDiagnostics;
  testsupport::makeDirectories(path("elsewhere"));
  leaveStateBehind(path("elsewhere"), strayDiagnostics);
  const Outcome second = runOnAFreshFixture();
  // The state the caller left is the caller's again.
  EXPECT_EQ(nameresolve::dataDirectory(), path("elsewhere"));
  EXPECT_EQ(nameresolve::getInfoCode().code, -9);
  EXPECT_EQ(recordlib::getInfoCode().code, -10);
  EXPECT_TRUE(recordlib::isNamesDatOpen());
  recordlib::closeNamesDat();
  recordlib::setNamesDiagnosticStream(std::cout);
  EXPECT_EQ(strayDiagnostics.str(), "");

  EXPECT_EQ(second.result.exitCode, first.result.exitCode);
  EXPECT_EQ(second.result.out, first.result.out);
  EXPECT_EQ(second.result.err, first.result.err);
  EXPECT_EQ(second.files, first.files);
  EXPECT_EQ(first.result.exitCode, GetParam().exitCode) << first.result.out;
}

INSTANTIATE_TEST_SUITE_P(AllSeventeen, EveryProgramTwice, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EveryProgramTwiceTable, HoldsEachProgramOnce) { EXPECT_TRUE(everyprogram::holdsEveryProgramOnce(cases())); }

// A run's times are the fixture's however long the run took: a pass that
// takes over a second on a busy machine still shows the run time of a quick
// one, on the console and in the log, so two runs compare equal.
TEST(EveryProgramTwiceSettings, ASlowPassShowsTheSameRunTime) {
  testsupport::TempDir dir;
  const std::string top = dir / "top";
  everyprogram::RunSettings settings{top};
  testsupport::makeDirectories(top + "/work");
  writeDatabase(top);
  bool paused = false;
  platform::ScopedFault slow([&](platform::SysOp op, const std::string&) {
    // The working file is mapped during pass 1.
    if (op == platform::SysOp::Map && !paused) {
      paused = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }
    return platform::Fault{};
  });
  const testsupport::RunResult run =
      testsupport::runInProcess(inventory::kVaultauditProgram, {top + "/db"}, top + "/work");
  ASSERT_TRUE(paused);
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("\n Pass 1 run time : 00:00:00\n"), std::string::npos) << run.out;
  EXPECT_NE(testsupport::readFile(top + "/work/vaultaudit.log").find(" Pass 1 run time : 00:00:00\r\n"),
            std::string::npos);
}

// --- the built programs: a directory another run holds ---------------------

// Names the suite's programs write in their working directory, each planted
// as a first run's file: a refused second run leaves every one as it was.
const char* const kFirstRunFiles[] = {
    "trashlist.txt", "trashlist.bat",  "trashlist.$$$", "treecount.txt", "treecount.bat",   "treecount.$$$",
    "ssdel.bar",     "purge.bar",      "results.txt",   "grantlist.txt", "monthtally.txt", "scratchcheck.log",
    "reconcile.txt", "foldermeter.txt", "physical.tot", "accessscan.txt", "accessscan.bat", "lockedlist.txt",
    "unco.bat",      "vaultaudit.log"};

// The exit code of a second run of each program that writes in its working
// directory: its code for a file that cannot be created.
const std::map<std::string, int> kSecondRunCodes = {
    {"vaultaudit", 42},  {"grantlist", 250}, {"treecount", 252}, {"accessscan", 252},   {"lockedlist", 6},
    {"trashlist", 255},  {"crosswalk", 255}, {"reconcile", 252}, {"dropbatch", -1},     {"wipebatch", 2},
    {"monthtally", 7},   {"scratchcheck", -1}, {"foldermeter", 1}};

// A built program's exit code as its caller sees it: a POSIX shell sees the
// low eight bits (-1 as 255), Windows the whole code.
int reportedExitCode(int code) { return testsupport::kPosix ? (code & 0xFF) : code; }

class BuiltProgram : public testsupport::TempDirTest, public ::testing::WithParamInterface<TwiceCase> {
 protected:
  std::string top() const { return path("top"); }
  std::string work() const { return path("top/work"); }

  std::vector<std::string> prepare() {
    testsupport::makeDirectories(work());
    testsupport::makeDirectories(top() + "/listings");
    return GetParam().prepare(top());
  }

  std::vector<std::string> environment() const {
    return {std::string(platform::kClientSetting) + "=" + testsupport::clientPath(),
            "VAULT_SS_DOUBLE_DATABASE=" + top() + "/db", "VAULT_SS_DOUBLE_LISTINGS=" + top() + "/listings",
            "VAULT_SS_DOUBLE_LOG=" + top() + "/client.log", "VAULT_DRIVE_T=" + top() + "/drive-t"};
  }

  testsupport::RunResult runBuilt(const std::vector<std::string>& args, const std::string& console,
                                  const std::vector<std::string>& extraEnvironment = {}) {
    std::vector<std::string> settings = environment();
    settings.insert(settings.end(), extraEnvironment.begin(), extraEnvironment.end());
    const std::string program = testsupport::programPath(GetParam().name);
    if (console == "captured") return testsupport::runProgram(program, args, work(), settings);
    return testsupport::runProgramWithConsole(program, args, work(), console, settings);
  }

  // Runs the program with a client that is held on a connection to
  // `holder` once it has written half its output; stops the program with
  // the signal (named as kill -s takes it) as soon as the client holds
  // (`held` gets the client's connection).
  testsupport::StoppedRun stopOnceTheClientHolds(const std::vector<std::string>& args, platform::Listener& holder,
                                                 platform::Socket& held, const std::string& signal) {
    std::vector<std::string> settings = environment();
    settings.push_back("VAULT_SS_DOUBLE_HOLD=" + std::to_string(holder.port()));
    testsupport::TempDir marks;
    const std::string holds = marks / "holds";
    std::thread accepting([&] {
      held = holder.accept(60000);
      writeFile(holds, "");
    });
    testsupport::StoppedRun stopped =
        testsupport::stopBySignal(testsupport::programPath(GetParam().name), args, work(), settings, holds, signal);
    accepting.join();
    return stopped;
  }

  // The line with which a run in work() is refused when the lock is held,
  // or, with a reason, when it cannot be taken.
  std::string refusal(const std::string& reason = "") const {
    return testsupport::consoleLines(std::string(GetParam().name) + ": ERROR : Unable to open [" +
                                     platform::joinPath(work(), "krt.dat") + "] " +
                                     (reason.empty() ? "another run is using this directory"
                                                     : reason + ": this directory cannot be held for the run") +
                                     "; nothing was done.\n");
  }
};

TEST_P(BuiltProgram, SecondRunInAHeldDirectoryIsRefusedAtOnceAndLeavesTheFirstRunsFiles) {
  const std::vector<std::string> args = prepare();
  for (const char* name : kFirstRunFiles)
    if (!testsupport::pathExists(work() + "/" + name)) writeFile(work() + "/" + name, std::string("first run's ") + name);
  platform::FileLock::Result result;
  platform::FileLock firstRun = platform::FileLock::tryAcquire(work() + "/krt.dat", result);
  ASSERT_EQ(result, platform::FileLock::Result::Acquired);
  const std::map<std::string, std::string> before = filesUnder(top());

  const testsupport::RunResult second = runBuilt(args, "captured");
  const std::string workingFile = platform::joinPath(work(), "krt.dat");
  const auto code = kSecondRunCodes.find(GetParam().name);
  if (code == kSecondRunCodes.end()) {
    // A program that writes nothing in its working directory takes no lock.
    EXPECT_EQ(second.err.find("another run is using this directory"), std::string::npos) << second.err;
    return;
  }
  EXPECT_EQ(second.exitCode, reportedExitCode(code->second)) << second.out << second.err;
  if (std::string(GetParam().name) == "vaultaudit") {
    EXPECT_NE(second.out.find("_openFile() ERROR : Unable to open [" + workingFile +
                              "] another vaultaudit run is using the working file in this directory."),
              std::string::npos)
        << second.out;
    std::map<std::string, std::string> after = filesUnder(top());
    after.erase("work/vaultaudit.log");   // the second run logs why it ended
    std::map<std::string, std::string> expected = before;
    expected.erase("work/vaultaudit.log");
    EXPECT_EQ(after, expected);
    return;
  }
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, refusal());
  EXPECT_EQ(filesUnder(top()), before);
}

// --- the built programs: a krt.dat that is not a regular file ----------------

// What stands under the name krt.dat, made by `make` in work(); `check`
// tells that it, and what it names, are as they were.
struct NotRegularCase {
  const char* name;
  bool posixOnly;
  std::function<void(const std::string& top, const std::string& krt)> make;
  std::function<void(const std::string& top, const std::string& krt)> check;
};

const std::vector<NotRegularCase>& notRegularCases() {
  static const std::vector<NotRegularCase> table = {
      {"a link to a file", true,
       [](const std::string& top, const std::string& krt) {
         writeFile(top + "/names.dat", "the linked file's 32 bytes.....\n");
         fs::create_symlink(top + "/names.dat", krt);
       },
       [](const std::string& top, const std::string& krt) {
         EXPECT_TRUE(fs::is_symlink(krt));
         EXPECT_EQ(testsupport::readFile(top + "/names.dat"), "the linked file's 32 bytes.....\n");
       }},
      {"a dangling link", true,
       [](const std::string& top, const std::string& krt) { fs::create_symlink(top + "/made-through-a-link", krt); },
       [](const std::string& top, const std::string& krt) {
         EXPECT_TRUE(fs::is_symlink(krt));
         EXPECT_FALSE(testsupport::pathExists(top + "/made-through-a-link"));
       }},
      {"a FIFO", true,
       [](const std::string& top, const std::string& krt) {
         ASSERT_EQ(testsupport::runProgram("/usr/bin/mkfifo", {krt}, top).exitCode, 0);
       },
       [](const std::string&, const std::string& krt) { EXPECT_TRUE(fs::is_fifo(krt)); }},
      {"a directory", false, [](const std::string&, const std::string& krt) { fs::create_directory(krt); },
       [](const std::string&, const std::string& krt) { EXPECT_TRUE(fs::is_directory(krt)); }},
  };
  return table;
}

TEST_P(BuiltProgram, AKrtDatThatIsNotARegularFileIsRefusedAndLeftAsItIs) {
  const auto code = kSecondRunCodes.find(GetParam().name);
  if (code == kSecondRunCodes.end()) GTEST_SKIP() << "a program that takes no lock";
  const std::vector<std::string> args = prepare();
  const std::string krt = work() + "/krt.dat";
  const std::string workingFile = platform::joinPath(work(), "krt.dat");
  for (const NotRegularCase& c : notRegularCases()) {
    if (c.posixOnly && !testsupport::kPosix) continue;
    SCOPED_TRACE(c.name);
    c.make(top(), krt);
    std::map<std::string, std::string> before = filesUnder(top());
    const testsupport::RunResult run = runBuilt(args, "captured");
    EXPECT_EQ(run.exitCode, reportedExitCode(code->second)) << run.out << run.err;
    c.check(top(), krt);
    std::map<std::string, std::string> after = filesUnder(top());
    if (std::string(GetParam().name) == "vaultaudit") {
      EXPECT_NE(run.out.find("_openFile() ERROR : Unable to open [" + workingFile + "] not a regular file"),
                std::string::npos)
          << run.out;
      before.erase("work/vaultaudit.log");   // the run logs why it ended
      after.erase("work/vaultaudit.log");
    } else {
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, refusal("not a regular file"));
    }
    EXPECT_EQ(after, before);
    fs::remove_all(krt);
    fs::remove(top() + "/names.dat");
  }
}

// --- the built programs: a leftover krt.dat ----------------------------------

// A lock of another kind on a leftover krt.dat, such as any user who may
// read the file takes (flock through an open for reading), holds nothing:
// the run goes on as it would without it.
TEST_P(BuiltProgram, AReadersLockOnALeftoverKrtDatHoldsNothing) {
  const auto code = kSecondRunCodes.find(GetParam().name);
  if (code == kSecondRunCodes.end()) GTEST_SKIP() << "a program that takes no lock";
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("flock");
  const std::vector<std::string> args = prepare();
  const std::string krt = work() + "/krt.dat";
  writeFile(krt, "");
  std::vector<std::string> underFlock = {"-n", "-o", krt, testsupport::programPath(GetParam().name)};
  underFlock.insert(underFlock.end(), args.begin(), args.end());
  const testsupport::RunResult run = testsupport::runProgram("/usr/bin/flock", underFlock, work(), environment());
  EXPECT_EQ(run.err.find("another run is using this directory"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("another vaultaudit run is using"), std::string::npos) << run.out;
  EXPECT_NE(run.exitCode, reportedExitCode(code->second)) << run.out << run.err;
  EXPECT_FALSE(testsupport::pathExists(krt));
}

// An empty krt.dat that no run holds (left by a run refused at the lock
// while another held the file it made) is gone after the next run.
TEST_P(BuiltProgram, AnEmptyKrtDatNoRunHoldsIsGoneAfterTheRun) {
  if (kSecondRunCodes.find(GetParam().name) == kSecondRunCodes.end()) GTEST_SKIP() << "a program that takes no lock";
  const std::vector<std::string> args = prepare();
  writeFile(work() + "/krt.dat", "");
  const testsupport::RunResult run = runBuilt(args, "captured");
  EXPECT_EQ(run.err.find("another run is using this directory"), std::string::npos) << run.err;
  EXPECT_FALSE(testsupport::pathExists(work() + "/krt.dat"));
}

// --- the built programs: the client batch a run started ---------------------

bool drivesAClient(const std::string& name) {
  return name == "trashlist" || name == "treecount" || name == "accessscan" || name == "lockedlist";
}

// A client-driven run that is stopped ends the batch it started: the
// client, held on a connection to the test, is gone as soon as the run has
// ended (it would hold it for a minute and then write the rest).
TEST_P(BuiltProgram, AStoppedRunEndsTheClientBatchItStarted) {
  if (!drivesAClient(GetParam().name)) GTEST_SKIP() << "a program that starts no client batch";
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("signals");
  const std::vector<std::string> args = prepare();
  platform::Listener holder = platform::Listener::onLoopback();
  ASSERT_TRUE(holder.isOpen());
  for (const char* signal : {"INT", "TERM"}) {
    SCOPED_TRACE(signal);
    platform::Socket held;
    const testsupport::StoppedRun stopped = stopOnceTheClientHolds(args, holder, held, signal);
    ASSERT_TRUE(held.isOpen());
    EXPECT_EQ(stopped.endedBy, signal);
    char byte = 0;
    EXPECT_EQ(held.receive(&byte, 1, 30000), 0) << "the client still runs";
    EXPECT_FALSE(testsupport::pathExists(work() + "/krt.dat"));
  }
}

// A batch holds the directory for as long as it runs, even when the run
// that started it could not end it (killed outright): a new run there is
// refused with the lock's line until the batch has ended.
TEST_P(BuiltProgram, ARunningBatchHoldsItsDirectoryAfterItsRunHasGone) {
  if (!drivesAClient(GetParam().name)) GTEST_SKIP() << "a program that starts no client batch";
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("signals");
  const std::vector<std::string> args = prepare();
  platform::Listener holder = platform::Listener::onLoopback();
  ASSERT_TRUE(holder.isOpen());
  platform::Socket held;
  const testsupport::StoppedRun killed = stopOnceTheClientHolds(args, holder, held, "KILL");
  ASSERT_TRUE(held.isOpen());
  EXPECT_EQ(killed.endedBy, "KILL");

  // Without a client setting a run that got past the lock would end at once
  // with the setting's hint instead.
  const testsupport::RunResult second =
      runBuilt(args, "captured", {std::string(platform::kClientSetting) + "="});
  EXPECT_EQ(second.exitCode, reportedExitCode(kSecondRunCodes.at(GetParam().name))) << second.out << second.err;
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, refusal());

  // Let go, the client writes the rest and the batch ends; then the
  // directory is free again.
  held.close();
  platform::FileLock::Result result = platform::FileLock::Result::HeldElsewhere;
  while (result == platform::FileLock::Result::HeldElsewhere) {
    platform::FileLock taken = platform::FileLock::tryAcquire(work() + "/krt.dat", result);
    if (result == platform::FileLock::Result::HeldElsewhere) platform::sleepMilliseconds(100);
  }
  EXPECT_EQ(result, platform::FileLock::Result::Acquired);
}

// A client that fails and writes nothing ends a built program's run as a
// batch that could not be run: the client's own message reaches the
// program's standard error, followed by the line that gives the batch's
// status; the earlier report stays. (treecount, whose wait is 50 seconds
// long, is shown in-process.)
TEST_P(BuiltProgram, AFailingClientsMessageAndStatusReachTheCaller) {
  static const std::map<std::string, std::pair<int, std::string>> kNotRun = {
      {"accessscan", {251, "accessscan.$$1"}}, {"lockedlist", {7, "lockedlist.$$$"}}, {"trashlist", {254, "trashlist.$$$"}}};
  const auto notRun = kNotRun.find(GetParam().name);
  if (notRun == kNotRun.end()) GTEST_SKIP() << "a program that starts no client batch, or treecount";
  const std::vector<std::string> args = prepare();
  const std::string report = work() + "/" + GetParam().name + ".txt";
  writeFile(report, "an earlier run's report");
  const testsupport::RunResult run = runBuilt(args, "captured", {"VAULT_SS_DOUBLE_FAIL=1"});
  EXPECT_EQ(run.exitCode, reportedExitCode(notRun->second.first)) << run.out << run.err;
  EXPECT_NE(run.err.find("ss: failing as asked"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(testsupport::consoleLines("\nERROR The client batch has ended with exit status 1 and wrote "
                                                   "nothing to " + notRun->second.second + "\n")),
            std::string::npos)
      << run.err;
  EXPECT_EQ(testsupport::readFile(report), "an earlier run's report");
}

// Started with its standard output closed, a program writes its files as on
// an open console: no file of the run lands on the missing descriptor. The
// console cannot be written, which fails the run as such a console always does.
TEST_P(BuiltProgram, ClosedStandardOutputNeverReceivesAFile) {
  const std::string name = GetParam().name;
  if (name != "grantlist" && name != "crosswalk") GTEST_SKIP() << "the report programs of the case";
  const std::vector<std::string> args = prepare();
  const testsupport::RunResult open = runBuilt(args, "captured");
  ASSERT_EQ(open.exitCode, 0) << open.out << open.err;
  const std::map<std::string, std::string> written = filesUnder(work());
  for (const auto& [file, bytes] : written) {
    (void)bytes;
    if (file != "physical.txt") std::filesystem::remove(work() + "/" + file);
  }

  const testsupport::RunResult closed = runBuilt(args, "");
  EXPECT_EQ(closed.exitCode, GetParam().program->consoleFailureCode) << closed.err;
  EXPECT_EQ(closed.err, open.err + testsupport::consoleLines(name + ": ERROR : the console output could not be written\n"));
  // The two runs are seconds apart: their date texts may differ.
  auto withoutDates = [](std::map<std::string, std::string> files) {
    for (auto& [file, bytes] : files)
      bytes = testsupport::maskPattern(bytes, "[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}",
                                       "<date>");
    return files;
  };
  EXPECT_EQ(withoutDates(filesUnder(work())), withoutDates(written));
}

INSTANTIATE_TEST_SUITE_P(AllSeventeen, BuiltProgram, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

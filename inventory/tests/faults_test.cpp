// vaultaudit under the faults an administrator meets: a second run in the
// same directory, a full file system, damaged or odd database files, a log
// that cannot be written, a project tree that lists a project twice, and a
// low limit of open files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

#include "inventory/tests/inventory_testing.h"
#include "inventory/vaultaudit.h"
#include "platform/error.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "platform/filelock.h"
#include "platform/text.h"
#include "runsupport/program.h"

namespace inventory {
namespace {

using testing::expectedFile;

const std::string kBanner = "\n vaultaudit v2.05\n\n Pass 1 started at 02:03:55";
const std::string kPass2Start = "\n Pass 1 run time : 00:00:00\n\n Pass 2 started at 02:03:55";

std::string endLines(int code, const std::string& cause) {
  return "\n vaultaudit v2.05 ended abnormally. Exit code=[" + std::to_string(code) + "]\n " + cause + "\n";
}

// The log's lines that begin with "ERROR", without their timestamps.
std::vector<std::string> errorLines(const std::string& logPath) {
  std::vector<std::string> lines;
  std::istringstream log(testsupport::readFile(logPath));
  for (std::string line; std::getline(log, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t at = line.find(" ERROR");
    if (at != std::string::npos && at == 24) lines.push_back(line.substr(at + 1));
  }
  return lines;
}

std::string failureLine(const std::string& physical, const std::string& explanation) {
  return "ERROR : Failed to open project data file [" + physical + "] [" + explanation + "].";
}

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

void makeFifo(const std::string& path) {
  std::filesystem::remove(path);
  testsupport::TempDir scratch;
  ASSERT_EQ(testsupport::runProgram("/usr/bin/mkfifo", {path}, scratch.path()).exitCode, 0);
}

class InventoryFaultTest : public testing::DatabaseTest {
 protected:
  testing::FixedClock clock_;

  std::string log() const { return path("run/vaultaudit.log"); }
  std::string report() const { return path("run/physical.Wed"); }

  testsupport::RunResult run(const std::vector<std::string>& parameters) {
    return testsupport::runInProcess(kVaultauditProgram, parameters, launch());
  }
};

// --- two runs in one directory ------------------------------------------------

// The working file is held by another run: this one ends with 42 at once and
// leaves that file as it was.
TEST_F(InventoryFaultTest, SecondRunInTheDirectoryIsRefusedAndLeavesTheWorkingFileAlone) {
  testing::writeGoldenDatabase("walk.db", database());
  const std::string krtPath = path("run/krt.dat");
  launch();
  testsupport::writeFile(krtPath, "the first run's working file");
  platform::FileLock::Result result;
  platform::FileLock firstRun = platform::FileLock::tryAcquire(krtPath, result);
  ASSERT_EQ(result, platform::FileLock::Result::Acquired);

  testsupport::RunResult second = run({database()});
  EXPECT_EQ(second.exitCode, 42);
  EXPECT_EQ(second.out, kBanner + endLines(42, "_openFile() ERROR : Unable to open [" + krtPath +
                                                       "] another vaultaudit run is using the working file in "
                                                       "this directory."));
  EXPECT_EQ(testsupport::readFile(krtPath), "the first run's working file");
  EXPECT_FALSE(testsupport::pathExists(report()));
}

// A second run started (as a process) while the first walks: the second is
// refused with 42, the first finishes with its whole report.
TEST_F(InventoryFaultTest, FirstRunFinishesWholeWhileASecondIsRefused) {
  testing::writeGoldenDatabase("walk.db", database());
  launch();
  std::optional<testsupport::RunResult> second;
  platform::ScopedFault fault([&](platform::SysOp op, const std::string& file) {
    if (op == platform::SysOp::Open && !second && file.find(testsupport::nativePath("/db/c/")) != std::string::npos)
      second = testsupport::runProgram(testsupport::programPath("vaultaudit"), {database()}, launch());
    return platform::Fault{};
  });
  testsupport::RunResult first = run({database()});
  ASSERT_TRUE(second.has_value()) << "the walk never reached the data file the second run starts at";
  EXPECT_EQ(second->exitCode, 42) << second->out;
  EXPECT_NE(second->out.find("another vaultaudit run is using the working file in this directory."),
            std::string::npos)
      << second->out;
  EXPECT_EQ(first.exitCode, 0);
  EXPECT_EQ(first.out, expectedFile("walk.console", database(), false));
  EXPECT_EQ(testsupport::readFile(report()), expectedFile("walk.report", database(), true));
  EXPECT_EQ(testsupport::readFile(path("run/physical.tot")), expectedFile("walk.totals-first", database(), true));
  EXPECT_FALSE(testsupport::pathExists(path("run/krt.dat")));
}

// --- the working file is the directory's locked file ------------------------

// A run started in the directory just after vaultaudit has removed its
// working file keeps its own krt.dat: the finished run removes no name
// once more, and a third run finds the directory held.
TEST_F(InventoryFaultTest, AFinishedRunLeavesTheLockFileOfTheRunStartedAfterIt) {
  testing::writeGoldenDatabase("walk.db", database());
  const std::string krtPath = path("run/krt.dat");
  launch();
  bool seen = false;
  bool inHook = false;
  std::optional<platform::FileLock> nextRun;
  platform::ScopedFault fault([&](platform::SysOp, const std::string&) {
    if (inHook || nextRun) return platform::Fault{};
    if (testsupport::pathExists(krtPath)) {
      seen = true;
    } else if (seen) {
      inHook = true;
      platform::FileLock::Result result;
      nextRun = platform::FileLock::tryAcquire(krtPath, result);
      inHook = false;
    }
    return platform::Fault{};
  });
  testsupport::RunResult first = run({database()});
  EXPECT_EQ(first.exitCode, 0) << first.out;
  ASSERT_TRUE(nextRun.has_value()) << "the working file was never removed";
  ASSERT_TRUE(nextRun->held());
  EXPECT_TRUE(testsupport::pathExists(krtPath));
  platform::FileLock::Result third;
  platform::FileLock thirdRun = platform::FileLock::tryAcquire(krtPath, third);
  EXPECT_EQ(third, platform::FileLock::Result::HeldElsewhere);
}

// A link put under the working file's name during pass 1 is never followed:
// pass 2 maps the file the run holds, and what the link names is untouched.
TEST_F(InventoryFaultTest, ALinkPutUnderTheWorkingFilesNameDuringTheRunIsNeverFollowed) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("symbolic links");
  testing::writeGoldenDatabase("walk.db", database());
  const std::string krtPath = path("run/krt.dat");
  const std::string target = path("target.dat");
  const std::string targetBytes(30000, 't');
  testsupport::writeFile(target, targetBytes);
  launch();
  bool swapped = false;
  platform::ScopedFault fault([&](platform::SysOp op, const std::string& file) {
    if (op == platform::SysOp::Open && !swapped && file.find(testsupport::nativePath("/db/c/")) != std::string::npos) {
      swapped = true;
      std::filesystem::rename(krtPath, path("run/moved.dat"));
      std::filesystem::create_symlink(target, krtPath);
    }
    return platform::Fault{};
  });
  testsupport::RunResult run1 = run({database()});
  ASSERT_TRUE(swapped) << "the walk never reached the data file the swap is made at";
  EXPECT_EQ(run1.exitCode, 0) << run1.out;
  EXPECT_EQ(run1.out, expectedFile("walk.console", database(), false));
  EXPECT_EQ(testsupport::readFile(target), targetBytes);
  EXPECT_TRUE(std::filesystem::is_symlink(krtPath)) << "a name that names another file is left alone";
}

// A krt.dat another user made, writable by all, is never taken as the lock
// nor filled: its owner could rename it away or put another file under its
// name. It is replaced by the run's own, and the other user's file is left
// as it was.
TEST_F(InventoryFaultTest, AnotherUsersKrtDatIsReplacedAndNeverFilled) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("file owners");
  testing::writeGoldenDatabase("walk.db", database());
  const std::string krtPath = path("run/krt.dat");
  launch();
  testsupport::writeFile(krtPath, "another user's krt.dat");
  std::filesystem::permissions(krtPath, std::filesystem::perms::all & ~std::filesystem::perms::owner_exec &
                                            ~std::filesystem::perms::group_exec & ~std::filesystem::perms::others_exec);
  if (testsupport::runProgram("/bin/chown", {"nobody", krtPath}, launch()).exitCode != 0)
    GTEST_SKIP() << "needs the rights to give a file to another user";
  std::filesystem::create_hard_link(krtPath, path("kept.dat"));
  const testsupport::RunResult built = testsupport::runProgram(testsupport::programPath("vaultaudit"), {database()}, launch());
  EXPECT_EQ(built.exitCode, 0) << built.out;
  EXPECT_EQ(testsupport::readFile(path("kept.dat")), "another user's krt.dat");
  EXPECT_FALSE(testsupport::pathExists(krtPath));
}

// --- reports on a full file system ------------------------------------------------

constexpr const char* kPreviousReport = "last week's complete report\r\n";
constexpr const char* kPreviousTotals = "\r\nDate-Time  earlier rows\r\nrow one";

// The launch directory made a small file system of its own that the day
// report does not fit in, when the test may mount one; nothing otherwise.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& directory) : directory_(directory) {
    testsupport::TempDir scratch;
    mounted_ = testsupport::kPosix && testsupport::runProgram("/bin/mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", directory},
                                       scratch.path())
                   .exitCode == 0;
  }
  ~SmallFileSystem() {
    if (!mounted_) return;
    testsupport::TempDir scratch;
    testsupport::runProgram("/bin/umount", {directory_}, scratch.path());
  }
  bool mounted() const { return mounted_; }

  // Fills the file system and then frees `bytes` (in whole pages).
  void leaveFree(std::uint64_t bytes) {
    const std::string filler = directory_ + "/filler";
    platform::File file = platform::File::open(filler, platform::OpenMode::WriteCreateTruncateBinary);
    const std::string block(4096, 'f');
    std::uint64_t written = 0;
    while (file.write(block)) written += block.size();
    file.close();
    const std::uint64_t pages = (bytes + 4095) / 4096;
    std::filesystem::resize_file(filler, written > pages * 4096 ? written - pages * 4096 : 0);
  }

 private:
  std::string directory_;
  bool mounted_ = false;
};

// A write of the working file that fails (a full disk) ends the run with 43
// and names the file.
TEST_F(InventoryFaultTest, WorkingFileThatCannotBeWrittenEndsWith43) {
  testing::writeGoldenDatabase("walk.db", database());
  launch();
  const std::string krtPath = path("run/krt.dat");
  platform::ScopedFault full([&](platform::SysOp op, const std::string& file) {
    platform::Fault f;
    if (op == platform::SysOp::Write && file == krtPath) f.error = platform::err::noSpace;
    return f;
  });
  testsupport::RunResult result = run({database()});
  EXPECT_EQ(result.exitCode, 43);
  const std::string cause = "_writeFile() ERROR : writing 253 bytes to [" + krtPath + "].";
  EXPECT_EQ(result.out, kBanner + endLines(43, cause));
  EXPECT_NE(testsupport::readFile(log()).find(cause + "\r\n"), std::string::npos);
}

TEST_F(InventoryFaultTest, DayReportOnAFullFileSystemLeavesThePreviousReport) {
  testing::writeGoldenDatabase("walk.db", database());
  std::uint64_t workingFileSize = 0;
  {
    // The size the working file of this database takes.
    testsupport::TempDir scratch;
    testing::Pass1Run pass(database(), scratch.path(), false);
    generateKrtDatHdrCfgFileInfo(pass.run);
    closeKrtDatMapping(pass.run.krt);
    workingFileSize = std::filesystem::file_size(scratch / "krt.dat");
    runsupport::resetRunSupportForTesting();
  }
  launch();
  SmallFileSystem small(path("run"));
  RecordProperty("fullFileSystem", small.mounted() ? "tmpfs" : "fault hook");
  std::optional<platform::ScopedFault> fault;
  if (small.mounted()) {
    testsupport::writeFile(log(), "");
    testsupport::writeFile(report(), kPreviousReport);
    testsupport::writeFile(path("run/physical.tot"), kPreviousTotals);
    testsupport::writeFile(log(), "earlier lines\r\n");
    small.leaveFree(workingFileSize);
  } else {
    testsupport::writeFile(report(), kPreviousReport);
    testsupport::writeFile(path("run/physical.tot"), kPreviousTotals);
    fault.emplace([](platform::SysOp op, const std::string& file) {
      platform::Fault f;
      if (op == platform::SysOp::Write && file.find("physical.Wed") != std::string::npos)
        f.error = platform::err::noSpace;
      return f;
    });
  }

  testsupport::RunResult result = run({database()});
  EXPECT_EQ(result.exitCode, 43);
  EXPECT_NE(result.out.find("vaultaudit v2.05 ended abnormally. Exit code=[43]"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("_writeFile() ERROR : writing "), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(" bytes to [" + report() + "]."), std::string::npos) << result.out;
  EXPECT_EQ(testsupport::readFile(report()), kPreviousReport);
  EXPECT_FALSE(testsupport::pathExists(report() + ".tmp"));
  EXPECT_EQ(testsupport::readFile(path("run/physical.tot")), kPreviousTotals);
}

// The day report goes in place only with its totals rows: the weekday's
// earlier report stays as it was, and no temporary is left.
TEST_F(InventoryFaultTest, TotalsAppendThatFailsIsCutBack) {
  testing::writeGoldenDatabase("walk.db", database());
  launch();
  testsupport::writeFile(path("run/physical.tot"), kPreviousTotals);
  testsupport::writeFile(report(), kPreviousReport);
  int totalsWrites = 0;
  platform::ScopedFault fault([&totalsWrites](platform::SysOp op, const std::string& file) {
    platform::Fault f;
    if (op == platform::SysOp::Write && file.find("physical.tot") != std::string::npos) {
      // The first 20 bytes go out, then the disk is full.
      f.maxBytes = 20;
      if (++totalsWrites > 1) f.error = platform::err::noSpace;
    }
    return f;
  });
  testsupport::RunResult result = run({database()});
  EXPECT_EQ(result.exitCode, 43);
  EXPECT_EQ(testsupport::readFile(path("run/physical.tot")), kPreviousTotals);
  EXPECT_EQ(testsupport::readFile(report()), kPreviousReport);
  EXPECT_FALSE(testsupport::pathExists(report() + ".tmp"));
}

using InventoryTotalsProgramTest = testing::DatabaseTest;

// The built program, its totals file one that cannot be appended to: the run
// fails and every weekday's earlier report (the real clock picks the day)
// stays as it was.
TEST_F(InventoryTotalsProgramTest, TotalsThatCannotBeOpenedLeaveTheDayReportAsItWas) {
  testing::writeGoldenDatabase("walk.db", database());
  launch();
  const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  for (const char* day : days) testsupport::writeFile(path(std::string("run/physical.") + day), kPreviousReport);
  testsupport::makeDirectories(path("run/physical.tot"));
  testsupport::RunResult result = testsupport::runProgram(testsupport::programPath("vaultaudit"), {database()}, launch());
  EXPECT_EQ(result.exitCode, 42) << result.out;
  for (const char* day : days) {
    EXPECT_EQ(testsupport::readFile(path(std::string("run/physical.") + day)), kPreviousReport) << day;
    EXPECT_FALSE(testsupport::pathExists(path(std::string("run/physical.") + day + ".tmp"))) << day;
  }
}

// The same when the append itself fails: a file-size limit that the totals
// file is already at (its signal ignored, so the write fails) ends the run
// with 43.
TEST_F(InventoryTotalsProgramTest, TotalsAppendThatFailsLeavesTheDayReportAsItWas) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/bin/sh and ulimit");
  testing::writeGoldenDatabase("walk.db", database());
  launch();
  const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  for (const char* day : days) testsupport::writeFile(path(std::string("run/physical.") + day), kPreviousReport);
  // 4 MiB of earlier totals; the limit (in blocks of 512 or 1024 bytes,
  // whichever the shell counts) stays below that and far above the working
  // file and the day report of this small database.
  const std::string earlier(4 << 20, 'x');
  testsupport::writeFile(path("run/physical.tot"), earlier);
  testsupport::RunResult result = testsupport::runProgram(
      "/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 4000 && exec \"$1\" \"$2\"", "sh",
                  testsupport::programPath("vaultaudit"), database()},
      launch());
  EXPECT_EQ(result.exitCode, 43) << result.out;
  EXPECT_EQ(testsupport::readFile(path("run/physical.tot")), earlier);
  for (const char* day : days) {
    EXPECT_EQ(testsupport::readFile(path(std::string("run/physical.") + day)), kPreviousReport) << day;
    EXPECT_FALSE(testsupport::pathExists(path(std::string("run/physical.") + day + ".tmp"))) << day;
  }
}

// --- database files -----------------------------------------------------------------

// $/A holds three files; its data file is cut to `keep` bytes.
struct TruncationCase {
  const char* name;
  std::uint64_t keep;
  std::uint32_t found;
  std::vector<std::string> listed;
};

class InventoryTruncatedDataFileTest : public InventoryFaultTest,
                                       public ::testing::WithParamInterface<TruncationCase> {};

TEST_P(InventoryTruncatedDataFileTest, MissingChildrenAreAFailure) {
  const TruncationCase& c = GetParam();
  fixturedb::Database db;
  const fixturedb::ItemId a = db.addProject(fixturedb::kRoot, "A");
  db.addFile(a, "one.txt", 1);
  db.addFile(a, "two.txt", 2);
  db.addFile(a, "three.txt", 3);
  db.addProject(fixturedb::kRoot, "B");
  const fixturedb::WrittenDatabase written = fixturedb::writeDatabase(db, database());
  fixturedb::truncateFile(written.items[a].dataPath, c.keep);

  testsupport::RunResult result = run({database()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(errorLines(log()), (std::vector<std::string>{failureLine(
                                   "baaaaaaa", "Data file " + written.items[a].dataPath + " ends after " +
                                                   std::to_string(c.found) + " of its 3 JP records.")}));
  const std::string dayReport = testsupport::readFile(report());
  for (const std::string& item : c.listed) EXPECT_NE(dayReport.find("  " + item + "\r\n"), std::string::npos) << item;
  EXPECT_EQ(countOf(dayReport, "\r\nF "), c.listed.size() - 3);
  EXPECT_NE(dayReport.find("ERRORS were encountered. Check vaultaudit.log for details."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Inventory, InventoryTruncatedDataFileTest,
                         ::testing::Values(TruncationCase{"Empty", 0, 0, {"$", "$/A", "$/B"}},
                                           TruncationCase{"OneRecordLeft", fixturedb::kJpRecordSize, 1,
                                                          {"$", "$/A", "$/A/one.txt", "$/B"}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct NamesDamage {
  const char* name;
  std::function<std::string(std::uint64_t size)> contents;
};

class InventoryDamagedNamesTest : public InventoryFaultTest, public ::testing::WithParamInterface<NamesDamage> {};

// Every long name that cannot be read is logged with its offset; the short
// name stands in and the run's result does not change.
TEST_P(InventoryDamagedNamesTest, EachUnreadableLongNameIsLogged) {
  const fixturedb::WrittenDatabase written = testing::writeGoldenDatabase("walk.db", database());
  testsupport::writeFile(fixturedb::namesFilePath(database()), GetParam().contents(written.namesSize));

  testsupport::RunResult result = run({database()});
  EXPECT_EQ(result.exitCode, 0);
  std::vector<std::string> expected;
  for (const char* logical : {"$/A rather long file name for the root.txt", "$/Docs/x.txt",
                              "$/Docs/Design notes and drawings kept here"}) {
    fixturedb::Database model = fixturedb::readDescriptionFile(testing::goldenPath("walk.db"));
    const fixturedb::ItemId id = *model.find(logical);
    const fixturedb::WrittenItem& item = written.items[id];
    const std::string parent = std::string(logical).substr(0, std::string(logical).rfind('/'));
    expected.push_back("ERROR : Unable to read the long name of [" + item.physical + "] " + parent + "/" +
                       fixturedb::shortNameOf(model.item(id)) + " at names.dat offset " +
                       std::to_string(item.namesOffset) + "; the short name is used.");
  }
  EXPECT_EQ(errorLines(log()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Inventory, InventoryDamagedNamesTest,
    ::testing::Values(NamesDamage{"Empty", [](std::uint64_t) { return std::string(); }},
                      NamesDamage{"RandomBytes",
                                  [](std::uint64_t size) {
                                    std::string bytes;
                                    std::uint32_t x = 12345;
                                    for (std::uint64_t i = 0; i < size; ++i) {
                                      x = x * 1103515245u + 12345u;
                                      bytes += static_cast<char>(x >> 24);
                                    }
                                    return bytes;
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// A database file that is a pipe is refused as one that cannot be opened,
// with the reason; the run never waits on it.
struct PipeCase {
  const char* name;
  const char* logical;
  bool logFile;            // the item's log file, else its data file
  const char* failing;     // the physical name in the failure line
  const char* explanation;
};

class InventoryPipeTest : public InventoryFaultTest, public ::testing::WithParamInterface<PipeCase> {};

TEST_P(InventoryPipeTest, PipeIsRefusedAsUnopenable) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("FIFOs");
  const PipeCase& c = GetParam();
  fixturedb::Database db;
  const fixturedb::ItemId a = db.addProject(fixturedb::kRoot, "A");
  db.addFile(a, "one.txt", 1);
  const fixturedb::WrittenDatabase written = fixturedb::writeDatabase(db, database());
  const fixturedb::WrittenItem& item = written.items[*db.find(c.logical)];
  makeFifo(c.logFile ? item.logPath : item.dataPath);

  testsupport::RunResult result = run({database()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(errorLines(log()),
            (std::vector<std::string>{failureLine(c.failing, std::string(c.explanation) + "] [not a regular file")}));
}

INSTANTIATE_TEST_SUITE_P(
    Inventory, InventoryPipeTest,
    ::testing::Values(PipeCase{"ProjectLogFile", "$/A", true, "baaaaaaa", "Specified log vault_path_physical file not found."},
                      PipeCase{"ProjectDataFile", "$/A", false, "baaaaaaa",
                               "Unable to open in read-mode data file logical (physical)."},
                      PipeCase{"FileDataFile", "$/A/one.txt", false, "caaaaaaa",
                               "Unable to open in read-mode data file logical (physical)."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InventoryFaultTest, NamesDatThatIsAPipeEndsWith35) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("FIFOs");
  testing::writeGoldenDatabase("walk.db", database());
  makeFifo(fixturedb::namesFilePath(database()));
  testsupport::RunResult result = run({database()});
  EXPECT_EQ(result.exitCode, 35);
  EXPECT_EQ(result.out,
            kBanner + endLines(35, "generateKrtDatHdrCfgFileInfo() ERROR : Unable to open " +
                                       fixturedb::namesFilePath(database()) + "."));
}

// --- the project tree ---------------------------------------------------------------

// A chain in which each project lists the next one twice: each project is
// listed once, at its first place; every second listing is refused like a
// cycle, naming both paths.
TEST_F(InventoryFaultTest, ProjectListedTwiceIsWalkedOnce) {
  constexpr int kLevels = 12;
  fixturedb::Database db;
  fixturedb::ItemId parent = fixturedb::kRoot;
  std::vector<std::string> paths = {"$"};
  for (int level = 1; level <= kLevels; ++level) {
    parent = db.addProject(parent, "p");
    paths.push_back(paths.back() + "/p");
  }
  db.addFile(parent, "leaf.txt", 5);
  const fixturedb::WrittenDatabase written = fixturedb::writeDatabase(db, database());
  // Each project's data file lists its subproject a second time.
  for (int level = 0; level < kLevels; ++level) {
    const std::string dataPath = written.items[static_cast<std::size_t>(level)].dataPath;
    const std::string entries = testsupport::readFile(dataPath);
    testsupport::writeFile(dataPath, entries + entries.substr(0, fixturedb::kJpRecordSize));
  }

  testsupport::RunResult result = run({database()});
  EXPECT_EQ(result.exitCode, 1);
  const std::string dayReport = testsupport::readFile(report());
  EXPECT_EQ(countOf(dayReport, "\r\nP "), static_cast<std::size_t>(kLevels + 1));
  EXPECT_EQ(countOf(dayReport, "\r\nF "), 1u);
  std::vector<std::string> expected;
  for (int level = kLevels; level >= 1; --level)
    expected.push_back(failureLine(written.items[static_cast<std::size_t>(level)].physical,
                                   "Project already listed at " + paths[static_cast<std::size_t>(level)] +
                                       "; not walked again at " + paths[static_cast<std::size_t>(level)] + "."));
  EXPECT_EQ(errorLines(log()), expected);
}

// A file listed by one project in lower case and by another in upper case
// is one shared file, counted once.
TEST_F(InventoryFaultTest, SharedFileNamedInTwoCasesIsOneFile) {
  fixturedb::Database db;
  const fixturedb::ItemId a = db.addProject(fixturedb::kRoot, "A");
  const fixturedb::ItemId b = db.addProject(fixturedb::kRoot, "B");
  const fixturedb::ItemId file = db.addFile(a, "f.txt", 100);
  db.share(file, b);
  const fixturedb::WrittenDatabase written = fixturedb::writeDatabase(db, database());
  // B's entry names the file in upper case.
  fixturedb::patchBytes(written.items[b].dataPath, written.items[b].entryOffsets[0] + 54,
                        platform::upperCase(written.items[file].physical));

  testsupport::RunResult result = run({database()});
  EXPECT_EQ(result.exitCode, 0);
  const std::string dayReport = testsupport::readFile(report());
  const std::uint64_t size = written.items[file].logSize + written.items[file].dataSize;
  EXPECT_NE(dayReport.find(platform::formatText("F S   %s %10lu  $/A/f.txt\r\n", written.items[file].physical.c_str(),
                                                static_cast<unsigned long>(size))),
            std::string::npos)
      << dayReport;
  EXPECT_NE(dayReport.find(platform::formatText("F s   %s          0  $/B/f.txt\r\n",
                                                platform::upperCase(written.items[file].physical).c_str())),
            std::string::npos)
      << dayReport;
  EXPECT_NE(dayReport.find("Active  |        1         3         4  |"), std::string::npos) << dayReport;
}

// --- the log and the console ------------------------------------------------------

// A console whose text is seen only when it is flushed: a run through the
// runner shows each message there when it is written.
class HeldBackConsole : public std::stringbuf {
 public:
  std::string shown;

 protected:
  int sync() override {
    shown = str();
    return 0;
  }
};

TEST_F(InventoryFaultTest, ConsoleMessagesAreFlushedWhenWritten) {
  testing::writeGoldenDatabase("walk.db", database());
  HeldBackConsole console;
  std::ostream out(&console);
  std::optional<std::string> shownAtWalk;
  platform::ScopedFault fault([&](platform::SysOp op, const std::string& file) {
    if (op == platform::SysOp::Open && !shownAtWalk && file.find(testsupport::nativePath("/db/a/aaaaaaaa")) != std::string::npos)
      shownAtWalk = console.shown;
    return platform::Fault{};
  });
  std::ostringstream err;
  EXPECT_EQ(runner::runProgram(kVaultauditProgram, {database()}, out, err, launch()), 0);
  ASSERT_TRUE(shownAtWalk.has_value());
  EXPECT_EQ(*shownAtWalk, kBanner);
  EXPECT_EQ(console.shown, expectedFile("walk.console", database(), false));
}

using InventoryFaultProgramTest = testing::DatabaseTest;

// The log cannot be written: the run ends as it would, and standard error
// says once that its lines are lost.
TEST_F(InventoryFaultProgramTest, UnwritableLogIsWarnedOfOnce) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/dev/full and symbolic links");
  testing::writeGoldenDatabase("missing.db", database());
  launch();
  std::filesystem::create_symlink("/dev/full", path("run/vaultaudit.log"));
  testsupport::RunResult result = testsupport::runProgram(testsupport::programPath("vaultaudit"), {database()}, launch());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.out.find("\n vaultaudit Completed."), std::string::npos) << result.out;
  EXPECT_EQ(result.err, "vaultaudit: WARNING : the program log " + path("run/vaultaudit.log") +
                            " cannot be written (No space left on device); its lines are lost.\n");
}

// A tree deeper than the soft limit of open files allows: the limit is
// raised to the hard limit, and every project is walked.
TEST_F(InventoryFaultProgramTest, DeepTreeUnderALowOpenFileLimit) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/bin/sh and ulimit");
  constexpr int kLevels = 60;
  fixturedb::Database db;
  fixturedb::ItemId parent = fixturedb::kRoot;
  for (int level = 1; level <= kLevels; ++level) parent = db.addProject(parent, "d");
  fixturedb::writeDatabase(db, database());
  testsupport::RunResult result = testsupport::runProgram(
      "/bin/sh",
      {"-c", "[ \"$(ulimit -H -n)\" = unlimited ] || [ \"$(ulimit -H -n)\" -ge 256 ] || exit 77; "
             "ulimit -S -n 32 && exec \"$1\" \"$2\"",
       "sh", testsupport::programPath("vaultaudit"), database()},
      launch());
  if (result.exitCode == 77) GTEST_SKIP() << "the hard limit of open files is below 256";
  EXPECT_EQ(result.exitCode, 0) << testsupport::readFile(path("run/vaultaudit.log"));
}

// --- the plain path under a hook ---------------------------------------------

// The operations the layer makes on each path, in order, while a hook
// watches them (and fails every Read of `failing`, when it is given).
struct Watched {
  std::vector<std::pair<platform::SysOp, std::string>> ops;

  std::vector<platform::SysOp> on(const std::string& file) const {
    std::vector<platform::SysOp> found;
    for (const auto& [op, path] : ops)
      if (path == file) found.push_back(op);
    return found;
  }
};

platform::FaultHook watch(Watched& watched, const std::string& failing = "") {
  return [failing, &watched](platform::SysOp op, const std::string& path) {
    watched.ops.emplace_back(op, path);
    platform::Fault f;
    if (path == failing && op == platform::SysOp::Read) f.error = platform::err::io;
    return f;
  };
}

class InventoryPlainPathTest : public InventoryFaultTest {
 protected:
  fixturedb::WrittenItem file_;

  void SetUp() override {
    InventoryFaultTest::SetUp();
    fixturedb::Database db;
    const fixturedb::ItemId a = db.addProject(fixturedb::kRoot, "A");
    const fixturedb::ItemId one = db.addFile(a, "one.txt", 1);
    db.addFile(a, "two.txt", 2);
    file_ = fixturedb::writeDatabase(db, database()).items[one];
  }
};

// A file child is measured on the path production takes under a hook too:
// its log file opened by name, its status read, one read, the close, and the
// data file's status alone; nothing is opened a second time.
TEST_F(InventoryPlainPathTest, WatchedFileIsMeasuredOnThePlainPath) {
  Watched watched;
  testsupport::RunResult result;
  {
    platform::ScopedFault watching(watch(watched));
    result = run({database()});
  }
  EXPECT_EQ(result.exitCode, 0) << result.out;
  using platform::SysOp;
  EXPECT_EQ(watched.on(file_.logPath), (std::vector<SysOp>{SysOp::Open, SysOp::Stat, SysOp::Read, SysOp::Close}));
  EXPECT_EQ(watched.on(file_.dataPath), (std::vector<SysOp>{SysOp::Stat}));
  EXPECT_EQ(errorLines(log()), std::vector<std::string>{});
}

// A read that fails on the plain path sends the child to the general path,
// which meets the same fault and reports the child as a failure of its
// project; the other file is measured as before.
TEST_F(InventoryPlainPathTest, ReadFaultOnAPlainFileIsReportedForItsProject) {
  Watched watched;
  testsupport::RunResult result;
  {
    platform::ScopedFault failRead(watch(watched, file_.logPath));
    result = run({database()});
  }
  const std::vector<platform::SysOp> logOps = watched.on(file_.logPath);
  EXPECT_EQ(result.exitCode, 1) << result.out;
  using platform::SysOp;
  ASSERT_GE(logOps.size(), 4u);
  // The plain path: open, status, the read that fails, the close.
  EXPECT_EQ(std::vector<SysOp>(logOps.begin(), logOps.begin() + 4),
            (std::vector<SysOp>{SysOp::Open, SysOp::Stat, SysOp::Read, SysOp::Close}));
  // Then the general path opens it again and reads.
  EXPECT_NE(std::find(logOps.begin() + 4, logOps.end(), SysOp::Open), logOps.end());
  const std::vector<std::string> errors = errorLines(log());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("ERROR : Failed to open project data file [" + file_.physical + "]", 0), 0u) << errors[0];
}

}  // namespace
}  // namespace inventory

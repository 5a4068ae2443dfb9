// vaultaudit when a file it writes in its launch directory is a named pipe
// (a FIFO) left there by someone else, or when its console is a pipe whose
// reader has gone. Each such file should be refused like
// one that cannot be opened, at once, instead of holding the run up until a
// reader comes, or ending with a message that reads like a damaged working
// file.
//
// The built program runs under /usr/bin/timeout so that a run held up by a
// pipe ends (with 124) instead of holding the test suite up; the limit is a
// guard against a hang, not a measure of speed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "inventory/tests/inventory_testing.h"
#include "tools/fixturedb/fixturedb.h"
#include "tools/testsupport/testsupport.h"

namespace inventory {
namespace {

constexpr const char* kHangGuardSeconds = "60";
constexpr int kTimedOut = 124;

struct PipeOutputCase {
  const char* name;
  const char* file;  // the file of the launch directory that is a pipe
  int exitCode;      // what the run should end with
};

class InventoryPipeOutput : public testing::DatabaseTest, public ::testing::WithParamInterface<PipeOutputCase> {
 protected:
  void makeFifo(const std::string& file) {
    std::filesystem::remove(file);
    ASSERT_EQ(testsupport::runProgram("/usr/bin/mkfifo", {file}, launch()).exitCode, 0);
  }
};

// Expected: the run neither waits for a reader of the pipe nor writes into
// it. physical.tot and krt.dat that cannot be used end with 42 naming the
// file; a program log that cannot be used loses its lines with one warning
// on standard error, and the run completes with 0.
TEST_P(InventoryPipeOutput, FileThatIsAPipeIsRefusedAtOnce) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("FIFOs");
  const PipeOutputCase& c = GetParam();
  testing::writeGoldenDatabase("walk.db", database());
  makeFifo(launch() + "/" + c.file);

  const testsupport::RunResult result = testsupport::runProgram(
      "/usr/bin/timeout", {kHangGuardSeconds, testsupport::programPath("vaultaudit"), database()}, launch());

  ASSERT_NE(result.exitCode, kTimedOut) << "the run waited for a reader of " << c.file;
  EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
  if (c.exitCode == 42) {
    EXPECT_NE(result.out.find("ended abnormally. Exit code=[42]"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(launch() + "/" + c.file), std::string::npos) << result.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Inventory, InventoryPipeOutput,
                         ::testing::Values(PipeOutputCase{"TotalsFile", "physical.tot", 42},
                                           PipeOutputCase{"WorkingFile", "krt.dat", 42},
                                           PipeOutputCase{"ProgramLog", "vaultaudit.log", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A console that is a pipe whose reader has gone (`vaultaudit DB | head -1`
// once head has ended) is a console that cannot be written: the run should
// go on to its end, write its reports and end with 43 and one line on
// standard error, as it does with a full disk. Without that the first console
// write kills the process with the broken-pipe signal: no report, no
// totals rows, no line on standard error, krt.dat left behind.
class InventoryClosedConsole : public testing::DatabaseTest {};

TEST_F(InventoryClosedConsole, ConsoleWhoseReaderHasGoneEndsWith43AndWritesTheReports) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("python3 and pipes");
  testing::writeGoldenDatabase("walk.db", database());
  // The child gets a pipe whose read end is closed before it starts, with
  // the broken-pipe signal at its default (subprocess restores it).
  const std::string script =
      "import os,subprocess,sys\n"
      "r,w=os.pipe()\n"
      "os.close(r)\n"
      "p=subprocess.run(sys.argv[1:],stdout=w,stderr=subprocess.PIPE)\n"
      "sys.stdout.write(str(p.returncode)+' '+p.stderr.decode())\n";
  const testsupport::RunResult result = testsupport::runProgram(
      "/usr/bin/python3", {"-c", script, testsupport::programPath("vaultaudit"), database()}, launch());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "43 vaultaudit: ERROR : the console output could not be written\n");
  EXPECT_TRUE(std::filesystem::exists(launch() + "/physical.tot"));
  EXPECT_FALSE(std::filesystem::exists(launch() + "/krt.dat"));
}

}  // namespace
}  // namespace inventory

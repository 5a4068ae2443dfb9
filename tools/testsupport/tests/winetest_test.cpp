// tools/wine-test runs a Windows test under wine for CTest: what the test
// prints reaches the caller's pipe, and its exit status is the script's,
// while a process the test leaves running never holds that pipe open.
#include <gtest/gtest.h>

#include <string>

#include "tools/testsupport/testsupport.h"

namespace {

TEST(TestsupportWineTest, ATestsOutputAndStatusComeBackWhileWhatItLeftRunningHoldsNoPipe) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("/bin/sh");
  testsupport::TempDir dir;
  // A stand-in for wine: it writes on both streams, leaves a process running
  // that holds them, and ends with 3.
  // (The process it leaves marks its own end with a file, once its sleep
  // has ended or been ended.)
  testsupport::writeFile(dir / "wine",
                         "echo \"ran $1\"; echo oops >&2; "
                         "( sleep 60 & echo $! > \"$2\"; wait; echo > \"$2.ended\" ) & exit 3\n");
  // The caller reads the script's output through a pipe to its end, then
  // looks whether the process left behind has ended, and ends it.
  const char* caller =
      "{ sh \"$1\" sh \"$2\" test.exe \"$3\"; echo \"status $?\"; } 2>&1 | cat; "
      "if [ -e \"$3.ended\" ]; then echo 'ended first'; else echo 'still running'; fi; "
      "while [ ! -s \"$3\" ]; do sleep 0.01; done; kill \"$(cat \"$3\")\"";
  const testsupport::RunResult r = testsupport::runProgram(
      "/bin/sh", {"-c", caller, "sh", testsupport::sourcePath("tools/wine-test"), dir / "wine", dir / "left"},
      dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "ran test.exe\noops\nstatus 3\nstill running\n");
}

}  // namespace

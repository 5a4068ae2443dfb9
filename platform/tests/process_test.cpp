#include "platform/process.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "tools/testsupport/testsupport.h"

namespace {

class PlatformProcess : public testsupport::TempDirTest {};

TEST_F(PlatformProcess, RunsInItsDirectoryWithTheSettingsAndCapturesItsConsole) {
  testsupport::makeDirectories(path("work"));
  platform::ChildRun run = platform::runToEnd(
      "/bin/sh", {"-c", "pwd; echo \"$VAULT_PROCESS_TEST\" >&2; read line || echo no-input; exit 7"}, path("work"),
      {"VAULT_PROCESS_TEST=given"}, path("out"), path("err"));
  EXPECT_TRUE(run.started);
  EXPECT_TRUE(run.exited);
  EXPECT_FALSE(run.endedBySignal);
  EXPECT_EQ(run.exitCode, 7);
  std::string out = testsupport::readFile(path("out"));
  ASSERT_EQ(out.substr(out.size() - 10), "\nno-input\n");
  std::string shown = out.substr(0, out.size() - 10);
  EXPECT_EQ(platform::pathInfo(shown)->fileIndex, platform::pathInfo(path("work"))->fileIndex);
  EXPECT_EQ(testsupport::readFile(path("err")), "given\n");
}

TEST_F(PlatformProcess, ChildEndedByASignalHasNoExitCode) {
  platform::ChildRun run = platform::runToEnd("/bin/sh", {"-c", "kill -9 $$"}, dir_.path(), {}, path("out"), path("err"));
  EXPECT_TRUE(run.started);
  EXPECT_TRUE(run.endedBySignal);
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(run.exitCode, 0);
}

TEST_F(PlatformProcess, MissingProgramIsNotStarted) {
  platform::ChildRun run = platform::runToEnd(path("missing"), {}, dir_.path(), {}, path("out"), path("err"));
  EXPECT_FALSE(run.started);
  EXPECT_FALSE(run.exited);
  EXPECT_FALSE(run.endedBySignal);
  EXPECT_EQ(platform::lastErrorKind(), platform::err::notFound);
}

// A start the hook fails starts nothing: no console file is made, and the
// hook's error is the one recorded.
TEST_F(PlatformProcess, HookedStartFailsWithTheHooksError) {
  platform::ScopedFault fault(testsupport::failEvery(platform::SysOp::Start, platform::err::tooManyOpenFiles));
  platform::ChildRun run = platform::runToEnd("/bin/sh", {"-c", "exit 0"}, dir_.path(), {}, path("out"), path("err"));
  EXPECT_FALSE(run.started);
  EXPECT_FALSE(run.exited);
  EXPECT_FALSE(run.endedBySignal);
  EXPECT_EQ(platform::lastErrorKind(), platform::err::tooManyOpenFiles);
  EXPECT_FALSE(testsupport::pathExists(path("out")));
  EXPECT_FALSE(testsupport::pathExists(path("err")));
}

// An exit code of 255 (a program's own -1) is an exit code, never the end by
// a signal.
TEST_F(PlatformProcess, ExitCode255IsAnExitNotASignal) {
  platform::ChildRun run = platform::runToEnd("/bin/sh", {"-c", "exit 255"}, dir_.path(), {}, path("out"), path("err"));
  EXPECT_TRUE(run.exited);
  EXPECT_FALSE(run.endedBySignal);
  EXPECT_EQ(run.exitCode, 255);
}

TEST_F(PlatformProcess, UniqueDirectoriesAreNewEachTime) {
  auto first = platform::makeUniqueDirectory(path("run-"));
  auto second = platform::makeUniqueDirectory(path("run-"));
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->substr(0, path("run-").size()), path("run-"));
  EXPECT_TRUE(platform::isDirectory(*first));
  EXPECT_TRUE(platform::isDirectory(*second));
  EXPECT_FALSE(platform::makeUniqueDirectory(path("missing/run-")));
  EXPECT_EQ(platform::lastErrorKind(), platform::err::notFound);
}

}  // namespace

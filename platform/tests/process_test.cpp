/*
 * Runs real child programs to their end and checks what is reported about them. Each run gets a
 * program, its arguments, a working directory, extra settings and two files that receive its
 * standard output and error. The result keeps three outcomes apart: never started, exited with a
 * code, or ended by a signal. The POSIX cases script /bin/sh and the Windows ones the command
 * interpreter, since exit codes and signals differ between the two. The last test covers the
 * creation of uniquely named directories.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "platform/system.h"
#include "tools/testsupport/testsupport.h"

namespace {

class PlatformProcess : public testsupport::TempDirTest {};

TEST_F(PlatformProcess, RunsInItsDirectoryWithTheSettingsAndCapturesItsConsole) {
#ifdef _WIN32
  GTEST_SKIP() << "needs /bin/sh (POSIX only)";
#endif
  testsupport::makeDirectories(path("work"));
  // One script covers four things: pwd shows the directory, the echo to standard error shows the
  // added setting, read fails at once because the child gets no input, and exit 7 gives a code
  // that is neither success nor a common failure.
  platform::ChildRun run = platform::runToEnd(
      "/bin/sh", {"-c", "pwd; echo \"$VAULT_PROCESS_TEST\" >&2; read line || echo no-input; exit 7"}, path("work"),
      {"VAULT_PROCESS_TEST=given"}, path("out"), path("err"));
  EXPECT_TRUE(run.started);
  EXPECT_TRUE(run.exited);
  EXPECT_FALSE(run.endedBySignal);
  EXPECT_EQ(run.exitCode, 7);
  std::string out = testsupport::readFile(path("out"));
  // The 10 characters are the newline that ends the line of pwd, then "no-input" and its own
  // newline; what stands before them is the bare directory path.
  ASSERT_EQ(out.substr(out.size() - 10), "\nno-input\n");
  std::string shown = out.substr(0, out.size() - 10);
  // Compared by file identity, not as text, because the shell may spell the same directory
  // differently, for instance when the temporary path goes through a symbolic link.
  EXPECT_EQ(platform::pathInfo(shown)->fileIndex, platform::pathInfo(path("work"))->fileIndex);
  EXPECT_EQ(testsupport::readFile(path("err")), "given\n");
}

TEST_F(PlatformProcess, AWaitedChildsProcessorTimeIsAddedToTheChildrensTotal) {
#ifdef _WIN32
  EXPECT_EQ(platform::waitedChildrenProcessorSeconds(), std::nullopt);
  GTEST_SKIP() << "Windows keeps no total of ended children";
#endif
  const std::optional<double> before = platform::waitedChildrenProcessorSeconds();
  ASSERT_TRUE(before.has_value());
  EXPECT_GE(*before, 0.0);
  // The loop uses only the shell's own arithmetic and tests, so the time is spent in the child
  // itself, and 20000 rounds make it large enough to show in the total. The system adds a child's
  // time only once it has been waited for, so the second reading must follow the run.
  platform::ChildRun run = platform::runToEnd(
      "/bin/sh", {"-c", "i=0; while [ $i -lt 20000 ]; do i=$((i + 1)); done"}, dir_.path(), {}, path("out"),
      path("err"));
  ASSERT_TRUE(run.exited);
  const std::optional<double> after = platform::waitedChildrenProcessorSeconds();
  ASSERT_TRUE(after.has_value());
  EXPECT_GT(*after, *before);
}

TEST_F(PlatformProcess, ChildEndedByASignalHasNoExitCode) {
#ifdef _WIN32
  GTEST_SKIP() << "needs /bin/sh (POSIX only)";
#endif
  // $$ is the shell's own process id, and signal 9 cannot be caught, so the shell has no chance to
  // exit with a code.
  platform::ChildRun run = platform::runToEnd("/bin/sh", {"-c", "kill -9 $$"}, dir_.path(), {}, path("out"), path("err"));
  EXPECT_TRUE(run.started);
  EXPECT_TRUE(run.endedBySignal);
  EXPECT_FALSE(run.exited);
  // The code stays 0 here, the same as for a successful exit, so callers must look at exited
  // before they read it.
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
#ifdef _WIN32
  GTEST_SKIP() << "needs /bin/sh (POSIX only)";
#endif
  platform::ChildRun run = platform::runToEnd("/bin/sh", {"-c", "exit 255"}, dir_.path(), {}, path("out"), path("err"));
  EXPECT_TRUE(run.exited);
  EXPECT_FALSE(run.endedBySignal);
  EXPECT_EQ(run.exitCode, 255);
}

#ifdef _WIN32
// The command interpreter as the child: its directory, the settings added
// to the inherited ones, its console in the files and the whole exit code.
TEST_F(PlatformProcess, CommandInterpreterRunsInItsDirectoryWithTheSettings) {
  testsupport::makeDirectories(path("work"));
  const std::string interpreter = platform::environmentValue("ComSpec");
  ASSERT_FALSE(interpreter.empty());
  // A bare cd prints the current directory. No space stands before the redirection, because echo
  // would write it out and the error file would then hold more than "given" and its line end.
  platform::ChildRun run = platform::runToEnd(interpreter, {"/c", "cd&echo %VAULT_PROCESS_TEST%>&2&exit 7"},
                                              path("work"), {"VAULT_PROCESS_TEST=given"}, path("out"), path("err"));
  EXPECT_TRUE(run.started);
  EXPECT_TRUE(run.exited);
  EXPECT_FALSE(run.endedBySignal);
  EXPECT_EQ(run.exitCode, 7);
  std::string out = testsupport::readFile(path("out"));
  ASSERT_GE(out.size(), 2u);
  // Only the CR LF is cut off, leaving the path that cd printed for the identity check below.
  ASSERT_EQ(out.substr(out.size() - 2), "\r\n");
  EXPECT_EQ(platform::pathInfo(out.substr(0, out.size() - 2))->fileIndex, platform::pathInfo(path("work"))->fileIndex);
  EXPECT_EQ(testsupport::readFile(path("err")), "given\r\n");
}

// Windows keeps a program's whole exit code: -1 stays -1.
TEST_F(PlatformProcess, WholeExitCodesAreKept) {
  const std::string interpreter = platform::environmentValue("ComSpec");
  struct Row {
    const char* command;
    int code;
  };
  // 255 and -1 would be the same code if only the low 8 bits were kept, and 300 would become 44.
  for (const Row& row : {Row{"exit 255", 255}, Row{"exit -1", -1}, Row{"exit 0", 0}, Row{"exit 300", 300}}) {
    platform::ChildRun run = platform::runToEnd(interpreter, {"/c", row.command}, dir_.path(), {}, path("out"),
                                                path("err"));
    EXPECT_TRUE(run.exited) << row.command;
    EXPECT_FALSE(run.endedBySignal) << row.command;
    EXPECT_EQ(run.exitCode, row.code) << row.command;
  }
}
#endif

TEST_F(PlatformProcess, UniqueDirectoriesAreNewEachTime) {
  auto first = platform::makeUniqueDirectory(path("run-"));
  auto second = platform::makeUniqueDirectory(path("run-"));
  // Both directories still exist when they are compared, so the second call had to find another
  // name for the same prefix.
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->substr(0, path("run-").size()), path("run-"));
  EXPECT_TRUE(platform::isDirectory(*first));
  EXPECT_TRUE(platform::isDirectory(*second));
  // Only the last component is created; a missing parent makes the call fail.
  EXPECT_FALSE(platform::makeUniqueDirectory(path("missing/run-")));
  EXPECT_EQ(platform::lastErrorKind(), platform::err::notFound);
}

}  // namespace

// Helpers shared by the suite's tests: a temporary directory per test, whole
// file reads and writes, and running a program, in-process or built, with
// its console captured.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>

#include "platform/clock.h"
#include "platform/faults.h"
#include "runsupport/program.h"

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // A name inside the directory, joined with the layer's separator (which
  // also stands for every "/" in the name).
  std::string operator/(const std::string& name) const;

 private:
  std::string path_;
};

// A test fixture that gives each test its own TempDir.
class TempDirTest : public ::testing::Test {
 protected:
  TempDir dir_;
  std::string path(const std::string& name) const { return dir_ / name; }
};

std::string readFile(const std::string& path);
// The text with every "\n" turned into "\r\n", as text files are written.
std::string crlf(const std::string& text);
void writeFile(const std::string& path, const std::string& contents);
bool pathExists(const std::string& path);
void makeDirectories(const std::string& path);

// A built program of the suite, by name (bin/<name>, with the system's
// suffix for programs, ".exe" on Windows).
std::string programPath(const std::string& name);
// The client double as the programs run their client: bin/ssdouble on POSIX;
// on Windows, where the command interpreter finds the client by the name ss,
// its copy bin/client/ss.exe.
std::string clientPath();
// A file of the source tree, by path relative to its top.
std::string sourcePath(const std::string& relative);

// Expected texts in the platform's form. The expected files are written once
// with "/" between the parts of a path and "\n" at the end of a console line;
// a build for another system shows its own separator and console line end.
// On POSIX each of these gives its text unchanged.
//
// The path with every "/" turned into the layer's separator.
std::string nativePath(std::string_view path);
// The text with the separators of every path that starts at one of `roots`
// turned into the layer's separator. A root counts at the start of a line or
// after a blank, "(", "[", "=" or quote; its path runs to the next blank,
// ")", "]", ",", quote or line end. Other "/" (logical "$/" paths, dates)
// stay as they are.
std::string nativePaths(std::string_view text, const std::vector<std::string>& roots);
// The text with each "\n" turned into the console line end of a built
// program on this system (what a run of the program shows on its console).
std::string consoleLines(std::string_view text);

// Whether this build is for a POSIX system. A test that needs what only
// POSIX has skips itself elsewhere, naming what it needs:
//   if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("FIFOs");
#ifdef _WIN32
inline constexpr bool kPosix = false;
#else
inline constexpr bool kPosix = true;
#endif
// "needs <what> (POSIX only)".
std::string posixOnly(std::string_view what);

// What another user left in a shared directory, for the tests that run as an
// unprivileged user (tools/run-tests runs them as nobody): a directory of
// another user's that every user may write, with the sticky bit, named by
// the environment variable VAULT_TEST_STICKY_DIR, holding "others-file", a
// file of that user's that every user may read and write. Nothing when the
// variable is not set (a test then skips itself with sharedDirectoryNeeded()).
std::optional<std::string> othersStickyDirectory();
std::string sharedDirectoryNeeded();
// Gives the other user's file the name `name` in that directory as well (a
// hard link, so the file stays the other user's); false when it cannot.
bool plantOthersFile(const std::string& directory, const std::string& name);
// Gives a file or link (not followed) to the user nobody and its group, as
// another user's; false when the test may not (it is not root).
bool giveToNobody(const std::string& path);
// The permission bits, owner and group of a file as "644 root root".
std::string modeAndOwners(const std::string& path);

// The end of a run, in-process or of a built program.
struct RunResult {
  int exitCode = -1;       // the program's exit code; a built program's exit status (0..255), or -1 when killed
  std::string out;         // what the program wrote on its standard output
  std::string err;         // what it wrote on its standard error
};

// Runs a program's record in this process through the runner, with
// arguments, in a working directory, its two console streams captured.
RunResult runInProcess(const runner::Program& program, const std::vector<std::string>& args,
                       const std::string& workingDirectory);

// Runs a program with arguments in a working directory; extra environment
// settings are NAME=VALUE strings added to the inherited environment.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workingDirectory, const std::vector<std::string>& environment = {});

// The same with standard output written into consolePath instead of being
// captured (for example "/dev/full", a console that cannot be written; an
// empty path starts the program with its standard output closed); `out` of
// the result stays empty.
RunResult runProgramWithConsole(const std::string& program, const std::vector<std::string>& args,
                                const std::string& workingDirectory, const std::string& consolePath,
                                const std::vector<std::string>& environment = {});

// A built program stopped by a signal while it runs (POSIX only: it needs
// /bin/sh and its kill). The program starts in workingDirectory with every
// signal at its default, as from a terminal; once `present` (a path, or a
// name in that directory) exists, or the program has ended, it is sent
// `signal`, named as `kill -s` takes it ("TERM", "RTMIN+5", "KILL"), and
// waited for. A test that waits for something else (a connection, say)
// makes `present` itself, from another thread, once it has seen it.
struct StoppedRun {
  std::string endedBy;             // the signal that ended it ("TERM"), or "exit <code>"
  std::vector<std::string> left;   // the names in workingDirectory afterwards, sorted
};
StoppedRun stopBySignal(const std::string& program, const std::vector<std::string>& args,
                        const std::string& workingDirectory, const std::vector<std::string>& environment,
                        const std::string& present, const std::string& signal);

// The names in a directory (not below it), sorted.
std::vector<std::string> directoryNames(const std::string& directory);

// A broken-down local time, for the clock seams.
platform::LocalTime localTimeOf(int year, int month, int day, int hour, int minute, int second, int weekday,
                                int yearDay = 0);

// Fixes the clock at `now`, shown as `local`, for the lifetime of the object;
// the system's clock comes back afterwards.
class ScopedClock {
 public:
  ScopedClock(std::time_t now, platform::LocalTime local);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

// The layer's millisecond timer under the test's control, for the thread
// that makes the object; every other thread (a test's peer, say) keeps
// counting real milliseconds. The timer reads `start` and stands still but
// for `step` at every reading and what advance() adds, so a wait measured on
// it times out exactly when the test says. The system's timer comes back
// afterwards.
class ScopedTimer {
 public:
  explicit ScopedTimer(std::uint32_t start = 0, std::uint32_t step = 0);
  ~ScopedTimer();
  ScopedTimer(const ScopedTimer&) = delete;
  ScopedTimer& operator=(const ScopedTimer&) = delete;

  // Moves the timer on; may be called from any thread.
  void advance(std::uint32_t milliseconds);
  // The value the next reading starts from.
  std::uint32_t now() const;

 private:
  std::shared_ptr<std::atomic<std::uint32_t>> value_;
};

// Sets an environment setting for the lifetime of the object (an empty
// value removes it); the former value comes back afterwards.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::string& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::string former_;
};

// Replaces the sleep for the lifetime of the object; the system's sleep
// comes back afterwards.
class ScopedSleep {
 public:
  explicit ScopedSleep(std::function<void(std::uint32_t)> sleeper);
  ~ScopedSleep();
  ScopedSleep(const ScopedSleep&) = delete;
  ScopedSleep& operator=(const ScopedSleep&) = delete;
};

// A fault hook under which the first write stores at most `bytes` bytes and
// every later write stores nothing and reports no error (a stalled device).
platform::FaultHook writesStallAfter(std::size_t bytes);

// A fault hook under which every `op` fails with the error number `error`,
// and one under which every `op` (a read or a write) moves at most
// `maxBytes` per call; other operations go on as usual.
platform::FaultHook failEvery(platform::SysOp op, platform::ErrorKind error);
platform::FaultHook cutEvery(platform::SysOp op, std::size_t maxBytes);
// A fault hook under which every open of a path that holds `name` fails
// with the error number `error`: an output that cannot be created.
platform::FaultHook failOpensOf(const std::string& name, platform::ErrorKind error);

// One operation the layer was about to make, as a fault hook saw it.
struct Operation {
  platform::SysOp op;
  std::string path;
};

// A fault hook that numbers the operations `counts` selects, from 0 in the
// order they come (from any thread), appending each to `seen`, and makes the
// one numbered `failAt` fail with `error`; every other operation goes on as
// usual. With failAt past the last one it only counts: a clean run gives the
// list whose each index a later run fails in turn.
platform::FaultHook failOperationAt(std::function<bool(platform::SysOp, const std::string&)> counts,
                                    std::size_t failAt, platform::ErrorKind error,
                                    std::shared_ptr<std::vector<Operation>> seen);

// Replaces every match of a regular expression (ECMAScript) by a text; for
// masking timestamps in logs before comparing. A path is no pattern (its
// backslashes and dots mean something there): mask it with maskText.
std::string maskPattern(const std::string& text, const std::string& pattern, const std::string& replacement);

// Replaces every occurrence of a literal text (a path, say, whatever its
// separators) by a text, from left to right; an empty literal replaces nothing.
std::string maskText(const std::string& text, const std::string& literal, const std::string& replacement);

}  // namespace testsupport

/*
 * Gives tests a scratch directory, runs of programs with their streams captured, texts in the
 * platform's form, and replacements for the clock, timer, sleep and file operations. runProgram
 * goes through runProgramWithConsole; each captures into its own TempDir and reads the file back
 * before that directory goes. The Scoped classes for clock, timer and sleep install a function in
 * the platform layer and clear it when they end, so nesting two of one kind leaves the system's
 * behaviour, not the outer object's, after the inner one. ScopedEnvironment puts back the value it
 * found. The fault hooks are only built here; the caller installs them.
 */
#include "tools/testsupport/testsupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/system.h"
#include "platform/process.h"

namespace testsupport {

namespace fs = std::filesystem;

// Throws when no directory can be made. The destructor does not run for an object whose
// constructor threw, so it never sees an empty path_.
TempDir::TempDir() {
  auto made = platform::makeUniqueDirectory((fs::temp_directory_path() / "vaulttools-").string());
  if (!made) throw std::runtime_error("cannot make a temporary directory: " + platform::lastErrorText());
  path_ = *made;
}

TempDir::~TempDir() {
  // The filesystem calls below report through `ec`, so a failed cleanup is passed over instead of
  // throwing out of a destructor.
  std::error_code ec;
  // Restore rights a test may have taken away, so everything can go.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // The iterator yields a directory before entering it, so the rights added here are in place
    // when increment() opens it. is_directory() and permissions() both follow links; without the
    // is_symlink() test a link to a directory elsewhere would have its target's rights changed.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // The loop yields what is inside path_, not path_ itself, and removing entries needs write and
  // search rights on it too.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string TempDir::operator/(const std::string& name) const { return platform::joinPath(path_, nativePath(name)); }

// Each "\n" gets its "\r" whatever stands before it, so the text must not hold "\r\n" already:
// that would become "\r\r\n". The reserve is a guess of one line end in 16 characters and affects
// only allocation.
std::string crlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A file that cannot be opened reads as an empty string, so a test that must tell a missing file
// from an empty one asks pathExists as well.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Binary mode keeps "\n" as one byte on every system. The stream closes on return, so a program
// started next finds the text written out.
void writeFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
}

// symlink_status does not follow a link, so a link whose target is missing still counts as
// existing. A path that cannot be examined counts as absent.
bool pathExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

void makeDirectories(const std::string& path) { fs::create_directories(path); }

std::string programPath(const std::string& name) {
  return platform::joinPath(VAULT_BIN_DIR, name + VAULT_EXE_SUFFIX);
}

std::string clientPath() {
  if (kPosix) return programPath("ssdouble");
  return platform::joinPath(platform::joinPath(VAULT_BIN_DIR, "client"), std::string("ss") + VAULT_EXE_SUFFIX);
}

std::string sourcePath(const std::string& relative) {
  return platform::joinPath(VAULT_SOURCE_DIR, nativePath(relative));
}

std::string nativePath(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '/', platform::pathSeparator());
  return out;
}

namespace {

// A comma ends a path but does not start one, so in "a,/tmp/x" the root after the comma is left
// alone.
bool startsAPath(char before) {
  return before == ' ' || before == '\t' || before == '\n' || before == '(' || before == '[' || before == '=' ||
         before == '"' || before == '\'';
}

bool endsAPath(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ')' || c == ']' || c == ',' || c == '"' ||
         c == '\'';
}

}  // namespace

std::string nativePaths(std::string_view text, const std::vector<std::string>& roots) {
  std::string out(text);
  if (platform::pathSeparator() == '/') return out;
  for (const std::string& root : roots) {
    if (root.empty()) continue;
    // With root "/tmp/x", "open /tmp/x/a, 1/2" matches at 5 after a blank; the separators at 5, 9
    // and 11 change, the comma at 13 stops the inner loop, and "1/2" stays. Going on from at + 1
    // is enough, because a changed root no longer matches if it holds a "/".
    for (std::size_t at = out.find(root); at != std::string::npos; at = out.find(root, at + 1)) {
      if (at > 0 && !startsAPath(out[at - 1])) continue;
      for (std::size_t i = at; i < out.size() && !endsAPath(out[i]); ++i)
        if (out[i] == '/') out[i] = platform::pathSeparator();
    }
  }
  return out;
}

std::string consoleLines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') out += platform::kConsoleLineEnd;
    else out += c;
  }
  return out;
}

std::string posixOnly(std::string_view what) { return "needs " + std::string(what) + " (POSIX only)"; }

std::optional<std::string> othersStickyDirectory() {
  const std::string directory = platform::environmentValue("VAULT_TEST_STICKY_DIR");
  if (directory.empty()) return std::nullopt;
  return directory;
}

std::string sharedDirectoryNeeded() {
  return "needs VAULT_TEST_STICKY_DIR, a sticky directory holding another user's file (tools/run-tests makes it)";
}

// Also false when `name` is already taken, since making a hard link does not replace an existing
// entry.
bool plantOthersFile(const std::string& directory, const std::string& name) {
  std::error_code ec;
  fs::create_hard_link(fs::path(directory) / "others-file", fs::path(directory) / name, ec);
  return !ec;
}

// stat is run without -L, so a link is described itself and not its target, in step with the -h
// that giveToNobody passes to chown. When stat fails its message goes to standard error and the
// result is empty.
std::string modeAndOwners(const std::string& path) {
  RunResult result = runProgram("/usr/bin/stat", {"-c", "%a %U %G", path}, ".");
  while (!result.out.empty() && (result.out.back() == '\n' || result.out.back() == '\r')) result.out.pop_back();
  return result.out;
}

bool giveToNobody(const std::string& path) {
  if (!kPosix) return false;
  // A file that is nobody's already is the running user's own.
  const std::string before = modeAndOwners(path);
  // The blanks on both sides match the owner field only: "644 nobody nogroup" is found, while "644
  // root nobody" is not, as the group ends the text.
  if (before.find(" nobody ") != std::string::npos) return false;
  return runProgram("/bin/chown", {"-h", "nobody:nogroup", path}, ".").exitCode == 0;
}


RunResult runInProcess(const runner::Program& program, const std::vector<std::string>& args,
                       const std::string& workingDirectory) {
  std::ostringstream out;
  std::ostringstream err;
  RunResult result;
  result.exitCode = runner::runProgram(program, args, out, err, workingDirectory);
  result.out = out.str();
  result.err = err.str();
  return result;
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workingDirectory, const std::vector<std::string>& environment) {
  // Output goes to files, not pipes, so a large output can never block the child.
  TempDir capture;
  const std::string outPath = capture / "out";
  // The child has ended when this returns, so the file is complete when read. `capture` has to
  // outlive that read, because its destructor removes the file.
  RunResult result = runProgramWithConsole(program, args, workingDirectory, outPath, environment);
  result.out = readFile(outPath);
  return result;
}

RunResult runProgramWithConsole(const std::string& program, const std::vector<std::string>& args,
                                const std::string& workingDirectory, const std::string& consolePath,
                                const std::vector<std::string>& environment) {
  RunResult result;
  TempDir capture;
  const std::string errPath = capture / "err";
  platform::ChildRun run = platform::runToEnd(program, args, workingDirectory, environment, consolePath, errPath);
  // Throwing here keeps an exitCode of -1 for a program that did start but did not exit by itself.
  if (!run.started) throw std::runtime_error("cannot start " + program + ": " + platform::lastErrorText());
  result.exitCode = run.exited ? run.exitCode : -1;
  result.err = readFile(errPath);
  return result;
}

// The shell waits in steps of a hundredth of a second until `present` exists or kill -0 finds the
// program gone, then signals and waits. A wait status above 128 means a signal: 143 - 128 = 15,
// which kill -l turns into "TERM"; a status of 3 is written as "exit 3". A program that itself
// exits with a status above 128 therefore reads as ended by a signal.
StoppedRun stopBySignal(const std::string& program, const std::vector<std::string>& args,
                        const std::string& workingDirectory, const std::vector<std::string>& environment,
                        const std::string& present, const std::string& signal) {
  TempDir capture;
  const std::string status = capture / "status";
  // A shell starts a background job with interrupt and quit ignored: env
  // gives the program every signal's default. No core file is written.
  const char* script =
      "ulimit -c 0; status=$1; present=$2; signal=$3; shift 3; "
      "env --default-signal \"$@\" & pid=$!; "
      "while [ ! -e \"$present\" ] && kill -0 $pid 2>/dev/null; do sleep 0.01; done; "
      "kill -s \"$signal\" $pid; wait $pid; code=$?; "
      "if [ $code -gt 128 ]; then kill -l $((code - 128)); else echo \"exit $code\"; fi > \"$status\"";
  // "sh" fills $0, so `status`, `present` and `signal` are $1 to $3, and shift 3 leaves the
  // program and its arguments in "$@". Passing them as arguments, not pasted into the script,
  // keeps blanks and quotes in them intact.
  std::vector<std::string> shellArgs = {"-c", script, "sh", status, present, signal, program};
  shellArgs.insert(shellArgs.end(), args.begin(), args.end());
  platform::ChildRun run =
      platform::runToEnd("/bin/sh", shellArgs, workingDirectory, environment, capture / "out", capture / "err");
  if (!run.started) throw std::runtime_error("cannot start /bin/sh: " + platform::lastErrorText());
  StoppedRun stopped;
  stopped.endedBy = readFile(status);
  if (!stopped.endedBy.empty() && stopped.endedBy.back() == '\n') stopped.endedBy.pop_back();
  // The status and console files lie in `capture`, so they do not show up among the names left in
  // workingDirectory.
  stopped.left = directoryNames(workingDirectory);
  return stopped;
}

// Directory iteration has no fixed order; sorting lets a test compare with a literal list. A
// directory that cannot be opened throws.
std::vector<std::string> directoryNames(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The fields are stored as given, without checks: weekday and yearDay are not worked out from the
// date, so the caller must keep them consistent.
platform::LocalTime localTimeOf(int year, int month, int day, int hour, int minute, int second, int weekday,
                                int yearDay) {
  platform::LocalTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.weekday = weekday;
  t.yearDay = yearDay;
  return t;
}

// The local time function ignores the time it is asked about, so every conversion gives `local`,
// even for a time other than `now`.
ScopedClock::ScopedClock(std::time_t now, platform::LocalTime local) {
  platform::setClockForTesting([now] { return now; });
  platform::setLocalTimeForTesting([local](std::time_t) { return local; });
}

ScopedClock::~ScopedClock() {
  platform::setClockForTesting({});
  platform::setLocalTimeForTesting({});
}

ScopedTimer::ScopedTimer(std::uint32_t start, std::uint32_t step)
    : value_(std::make_shared<std::atomic<std::uint32_t>>(start)) {
  const std::thread::id owner = std::this_thread::get_id();
  const auto began = std::chrono::steady_clock::now();
  // The function holds its own reference to the counter, so the counter lives as long as either
  // the object or the installed function.
  platform::setMillisecondTimerForTesting([value = value_, step, owner, began]() -> std::uint32_t {
    // fetch_add returns the value before adding: with start 100 and step 10 the readings are 100,
    // 110, 120. The sum wraps at 32 bits, so a start near the top lets a test cross the wrap.
    // Other threads count from 0 at the object's making, not from `start`.
    if (std::this_thread::get_id() == owner) return value->fetch_add(step);
    const auto real = std::chrono::steady_clock::now() - began;
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(real).count());
  });
}

ScopedTimer::~ScopedTimer() { platform::setMillisecondTimerForTesting({}); }

void ScopedTimer::advance(std::uint32_t milliseconds) { value_->fetch_add(milliseconds); }

// Reads without adding `step`, so looking at the timer does not move it.
std::uint32_t ScopedTimer::now() const { return value_->load(); }

// name_ is declared before former_ and so is set first; former_ must read name_, because `name`
// has been moved from by then.
ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value)
    : name_(std::move(name)), former_(platform::environmentValue(name_)) {
  platform::setEnvironmentValue(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() { platform::setEnvironmentValue(name_, former_); }

namespace {

// No test lets a program sleep this often under its clock: a program that
// does waits for what will never come (a client batch that has ended
// without writing its work file waits on as the real program would).
constexpr std::uint64_t kMostSleeps = 1000000;

// Ends the test binary at once, saying which test waited without end and
// what its working directory held, in place of a test that never ends.
[[noreturn]] void endEndlessWait() {
  // Null when no test is running, for instance during global set-up; the message then goes without
  // a name.
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string here = platform::currentDirectory().value_or(".");
  std::string text = "\n[  FATAL   ] ";
  if (test != nullptr) text += std::string(test->test_suite_name()) + "." + test->name() + ": ";
  text += "the program slept " + std::to_string(kMostSleeps) +
          " times under the test's clock and waits on for what never comes; its working directory " + here +
          " holds:\n";
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(here, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    text += "  " + it->path().string() + "\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stdout);
  std::fflush(stderr);
  // _Exit runs no destructors and no exit handlers and need not flush streams, hence the flushes
  // just before. TempDir objects still alive leave their directories behind.
  std::_Exit(1);
}

}  // namespace

ScopedSleep::ScopedSleep(std::function<void(std::uint32_t)> sleeper) {
  platform::setSleepForTesting([sleeper = std::move(sleeper), turns = std::uint64_t{0}](std::uint32_t ms) mutable {
    // The count belongs to this object's function and starts at 0. The sleeper gets 1000000 turns;
    // the next sleep ends the binary before reaching it.
    if (++turns > kMostSleeps) endEndlessWait();
    sleeper(ms);
  });
}

ScopedSleep::~ScopedSleep() { platform::setSleepForTesting({}); }

platform::FaultHook writesStallAfter(std::size_t bytes) {
  // Held by shared_ptr because a std::function may be copied, and the copies must share one count.
  auto calls = std::make_shared<int>(0);
  return [calls, bytes](platform::SysOp op, const std::string&) {
    platform::Fault fault;
    if (op != platform::SysOp::Write) return fault;
    // The count covers writes to all files together: with `bytes` 10, the first write to any file
    // moves at most 10 bytes, and the next one stalls even if it goes to another file.
    if (++*calls == 1) fault.maxBytes = bytes;
    else fault.noProgress = true;
    return fault;
  };
}

platform::FaultHook failEvery(platform::SysOp op, platform::ErrorKind error) {
  return [op, error](platform::SysOp which, const std::string&) {
    platform::Fault fault;
    if (which == op) fault.error = error;
    return fault;
  };
}

platform::FaultHook failOpensOf(const std::string& name, platform::ErrorKind error) {
  return [name, error](platform::SysOp which, const std::string& path) {
    platform::Fault fault;
    // `name` may match anywhere in the path, directories included: "out" also hits "/x/layout/a".
    // A test should pass a name distinct enough.
    if (which == platform::SysOp::Open && path.find(name) != std::string::npos) fault.error = error;
    return fault;
  };
}

platform::FaultHook failOperationAt(std::function<bool(platform::SysOp, const std::string&)> counts,
                                    std::size_t failAt, platform::ErrorKind error,
                                    std::shared_ptr<std::vector<Operation>> seen) {
  // The mutex is shared by copies of the hook and is held while `counts` runs, so `counts` needs
  // no lock of its own but must not make an operation that comes back to this hook. It does not
  // guard the caller's reads of `seen`; those belong after the other threads are done.
  auto guard = std::make_shared<std::mutex>();
  return [counts = std::move(counts), failAt, error, seen = std::move(seen), guard](platform::SysOp which,
                                                                                    const std::string& path) {
    platform::Fault fault;
    const std::lock_guard<std::mutex> lock(*guard);
    if (!counts(which, path)) return fault;
    // The size of `seen` before the append is this operation's number, so `seen` must be empty at
    // the start of a run. With failAt 2 the first two pass, the third fails and is still recorded,
    // and the fourth goes on as usual.
    if (seen->size() == failAt) fault.error = error;
    seen->push_back(Operation{which, path});
    return fault;
  };
}

platform::FaultHook cutEvery(platform::SysOp op, std::size_t maxBytes) {
  return [op, maxBytes](platform::SysOp which, const std::string&) {
    platform::Fault fault;
    if (which == op) fault.maxBytes = maxBytes;
    return fault;
  };
}

// In `replacement`, "$&" and "$1" stand for the match and its first group, unlike in maskText. A
// malformed pattern throws std::regex_error.
std::string maskPattern(const std::string& text, const std::string& pattern, const std::string& replacement) {
  return std::regex_replace(text, std::regex(pattern), replacement);
}

std::string maskText(const std::string& text, const std::string& literal, const std::string& replacement) {
  // An empty literal would be found at `from` each time without moving it on, and the loop below
  // would not end.
  if (literal.empty()) return text;
  std::string out;
  std::size_t from = 0;
  // The search runs over `text` while the result grows in `out`, so a replacement is not searched.
  // For "/tmp/a /tmp/a/b" with "/tmp/a", matches at 0 and 7 set `from` to 6 and 13; the blank
  // between is copied, and the tail "/b" follows after the loop.
  for (std::size_t at = text.find(literal); at != std::string::npos; at = text.find(literal, from)) {
    out.append(text, from, at - from);
    out += replacement;
    from = at + literal.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

}  // namespace testsupport

#include "fuzz/programs/programfuzz.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>

#include "fuzz/programs/fuzzcheck.h"
#include "platform/batch.h"
#include "platform/clock.h"
#include "platform/faults.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/system.h"
#include "tools/ssdouble/ssdouble.h"

namespace fs = std::filesystem;

namespace fuzzprograms {

namespace {

// Removes the process's directory when the process ends.
struct ProcessDirectory {
  std::string path;
  ~ProcessDirectory() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// What the check after the last run found in its working directory: the
// directory and the names of its entries, each ended by a NUL. The strings
// live as long as the process and keep their room, so that recording makes
// no allocation the run does not give back: libFuzzer takes a run with more
// allocations than frees for a leak and runs it again.
struct LeftBehind {
  std::string directory;
  std::string names;
  bool known = false;
};

LeftBehind& leftBehind() {
  static LeftBehind left;
  return left;
}

// Where a POSIX system keeps a file system in memory, when it has one.
constexpr const char* kMemoryFileSystem = "/dev/shm";

constexpr platform::SysOp kFailingOps[] = {
    platform::SysOp::Open,  platform::SysOp::Read,   platform::SysOp::Write,  platform::SysOp::Close,
    platform::SysOp::Flush, platform::SysOp::Move,   platform::SysOp::Remove, platform::SysOp::Stat,
    platform::SysOp::Start, platform::SysOp::Seek,   platform::SysOp::Truncate, platform::SysOp::DirectoryOpen,
    platform::SysOp::DirectoryRead, platform::SysOp::ChangeDirectory, platform::SysOp::Map, platform::SysOp::Unmap,
};
constexpr platform::ErrorKind kErrors[] = {platform::ErrorKind::io, platform::ErrorKind::noSpace,
                                           platform::ErrorKind::accessDenied, platform::ErrorKind::notFound};

// Runs a started batch's commands here with the client double, as the
// batch runner runs them in a process of its own.
void answerInProcess(const std::vector<platform::BatchCommand>& commands, const std::string& directory) {
  check(ssdouble::answerBatchHere(commands, directory), "the batch's directory is entered and left again");
}

}  // namespace

const std::string& processDirectory() {
  static const ProcessDirectory directory{[] {
    // A file system in memory where the system has one: every input creates,
    // renames and removes files, which a disk makes cost more than the run.
    std::error_code ec;
    std::optional<std::string> made;
    if (platform::pathSeparator() == '/' && fs::is_directory(kMemoryFileSystem, ec))
      made = platform::makeUniqueDirectory(std::string(kMemoryFileSystem) + "/vaulttools-fuzz-");
    if (!made) made = platform::makeUniqueDirectory((fs::temp_directory_path() / "vaulttools-fuzz-").string());
    check(made.has_value(), "the process directory is made");
    return *made;
  }()};
  return directory.path;
}

std::string freshDirectory(const std::string& name) {
  const std::string path = platform::joinPath(processDirectory(), name);
  std::error_code ec;
  // The directory stays from one input to the next; what the last input
  // left in it goes: the entries its check found, as a target only reads
  // there once its program has run, or else whatever the directory holds.
  LeftBehind& left = leftBehind();
  if (left.known && left.directory == path) {
    for (std::size_t at = 0; at < left.names.size() && !ec;) {
      const std::size_t end = left.names.find('\0', at);
      fs::remove_all(fs::path(path) / left.names.substr(at, end - at), ec);
      at = end + 1;
    }
    left.known = false;
  } else if (!fs::create_directory(path, ec) && !ec) {
    for (auto it = fs::directory_iterator(path, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
      fs::remove_all(it->path(), ec);
  }
  check(!ec, "an empty working directory is made");
  return path;
}

// Both unbuffered: a fixture goes to the system in one write and comes back
// in reads of its own size, with no stream buffer made for it.
void writeText(const std::string& path, std::string_view text) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  check(file != nullptr, "a fixture is created");
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  check(std::fwrite(text.data(), 1, text.size(), file.get()) == text.size(), "a fixture is written");
  check(std::fclose(file.release()) == 0, "a fixture is closed");
}

std::string readText(const std::string& path) {
  std::string text;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (file == nullptr) return text;
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  std::error_code ec;
  text.resize(static_cast<std::size_t>(fs::file_size(path, ec)) + 1);
  if (ec) text.resize(4096);
  std::size_t got = 0;
  while (std::size_t n = std::fread(text.data() + got, 1, text.size() - got, file.get())) {
    got += n;
    if (got == text.size()) text.resize(text.size() * 2);
  }
  text.resize(got);
  return text;
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

std::string_view inputContents(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (text.empty()) return text;
  return (data[0] & 0x80) != 0 ? text.substr(std::min<std::size_t>(2, size)) : text.substr(1);
}

ProgramRun runProgram(const runner::Program& program, std::initializer_list<int> listedCodes,
                      const std::vector<std::string>& args, const std::string& workingDirectory,
                      const std::uint8_t* data, std::size_t size) {
  ProgramRun run;
  const bool faulty = size >= 2 && (data[0] & 0x80) != 0;
  const platform::SysOp op = kFailingOps[data[0] % std::size(kFailingOps)];
  const platform::ErrorKind error = kErrors[(data[0] >> 4) & 3];
  const int nth = faulty ? data[1] : -1;
  auto seen = std::make_shared<int>(0);
  auto met = std::make_shared<bool>(false);
  auto failedPath = std::make_shared<std::string>();
  platform::FaultHook hook;
  if (faulty) {
    hook = [=](platform::SysOp which, const std::string& path) {
      platform::Fault fault;
      if (which == op && (*seen)++ == nth) {
        fault.error = error;
        *met = true;
        *failedPath = path;
      }
      return fault;
    };
  }
  static const fs::path harnessDirectory = fs::current_path();
  platform::setSleepForTesting([](std::uint32_t) { platform::waitForStartedBatchesForTesting(); });
  // Counted before each run, not once: the fuzzer itself may start a helper
  // between inputs (its symbolizer) and keep descriptors to it.
  const std::optional<std::size_t> descriptors = platform::openHandleCount();
  std::ostringstream out;
  std::ostringstream err;
  {
    platform::ScopedFault installed(hook);
    run.exitCode = runner::runProgram(program, args, out, err, workingDirectory);
  }
  platform::waitForStartedBatchesForTesting();
  platform::setSleepForTesting({});
  run.out = out.str();
  run.failed = *met;
  const bool removalFailed = *met && op == platform::SysOp::Remove;
  if (removalFailed) run.notRemoved = fs::path(*failedPath).filename().string();
  // The harness enters the working directory for the program, as a shell
  // would before starting it: when that is the failure, the runner's own
  // code for it ends the run.
  const bool notEntered = run.failed && op == platform::SysOp::ChangeDirectory && run.exitCode == runner::kConsoleWriteFailed;
  const bool listed = std::find(listedCodes.begin(), listedCodes.end(), run.exitCode) != listedCodes.end();
  check(listed || notEntered, "the exit code is one docs/programs/ lists for the program");
  // A failed return to the caller's directory leaves the run's current; the
  // fuzzer's own relative paths need the directory it started in.
  std::error_code ec;
  if (run.failed && op == platform::SysOp::ChangeDirectory) fs::current_path(harnessDirectory, ec);
  check(!ec, "the fuzzer's directory is entered again");
  check(platform::openHandleCount() == descriptors, "no descriptor is left open");
  // A temporary file stays only when its own removal was the failure.
  LeftBehind& left = leftBehind();
  left.directory.assign(workingDirectory);
  left.names.clear();
  for (auto it = fs::directory_iterator(workingDirectory, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    left.names.append(it->path().filename().string());
    left.names.push_back('\0');
    if (it->path().extension() != ".tmp") continue;
    check(run.notRemoved == it->path().filename().string(),
          "no temporary file is left behind");
  }
  left.known = !ec;
  return run;
}

void answerClientFrom(const std::string& listings) {
  platform::setEnvironmentValue(platform::kClientSetting, VAULT_FUZZ_CLIENT);
  platform::setEnvironmentValue("VAULT_SS_DOUBLE_LISTINGS", listings);
  for (const char* setting : {"VAULT_SS_DOUBLE_DATABASE", "VAULT_SS_DOUBLE_LOG", "VAULT_SS_DOUBLE_HOLD",
                              "VAULT_SS_DOUBLE_FAIL", "VAULT_SS_DOUBLE_SILENT", "VAULT_SS_DOUBLE_LF"})
    platform::setEnvironmentValue(setting, "");
  platform::setBatchCommandsRunnerForTesting(answerInProcess);
}

std::vector<std::string> fileLines(const std::string& path) {
  std::vector<std::string> lines;
  const std::string text = readText(path);
  for (const InputLine& line : splitLines(text))
    lines.push_back(line.text);
  return lines;
}

}  // namespace fuzzprograms

// AddressSanitizer's defaults for these targets (ASAN_OPTIONS still has the
// last word). Freed memory waits 32 MB of other frees before it is used
// again instead of 256 MB: a run of a program on an input of at most a few
// kilobytes frees a megabyte or so, so a use after free within a run, or
// from one run into the next ones, is found as before, while the program's
// large buffers (a report's piece, a read's block) come back from memory
// still in the caches instead of from all over a quarter of a gigabyte.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }

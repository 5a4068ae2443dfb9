#include "fuzz/programs/programfuzz.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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
    const std::optional<std::string> made =
        platform::makeUniqueDirectory((fs::temp_directory_path() / "vaulttools-fuzz-").string());
    check(made.has_value(), "the process directory is made");
    return *made;
  }()};
  return directory.path;
}

std::string freshDirectory(const std::string& name) {
  const std::string path = platform::joinPath(processDirectory(), name);
  std::error_code ec;
  fs::remove_all(path, ec);
  fs::create_directories(path, ec);
  check(!ec, "a working directory is made");
  return path;
}

void writeText(const std::string& path, std::string_view text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  check(static_cast<bool>(file), "a fixture is written");
}

std::string readText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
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

ProgramRun runProgram(const runner::Program& program, const std::vector<std::string>& args,
                      const std::string& workingDirectory, const std::uint8_t* data, std::size_t size) {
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
  platform::setSleepForTesting([](std::uint32_t) { platform::waitForStartedBatchesForTesting(); });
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
  check(platform::openHandleCount() == descriptors, "no descriptor is left open");
  std::error_code ec;
  // A temporary file stays only when its own removal was the failure.
  const bool removalFailed = *met && op == platform::SysOp::Remove;
  for (auto it = fs::directory_iterator(workingDirectory, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->path().extension() != ".tmp") continue;
    check(removalFailed && fs::path(*failedPath).filename() == it->path().filename(),
          "no temporary file is left behind");
  }
  return run;
}

void answerClientFrom(const std::string& listings) {
  platform::setEnvironmentValue(platform::kClientSetting, VAULT_FUZZ_CLIENT);
  platform::setEnvironmentValue("VAULT_SS_DOUBLE_LISTINGS", listings);
  for (const char* setting : {"VAULT_SS_DOUBLE_DATABASE", "VAULT_SS_DOUBLE_LOG", "VAULT_SS_DOUBLE_HOLD",
                              "VAULT_SS_DOUBLE_FAIL", "VAULT_SS_DOUBLE_LF"})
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

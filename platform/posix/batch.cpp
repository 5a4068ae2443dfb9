// Starting a client batch on POSIX.
//
// The program forks one runner process for the batch. The runner leaves the
// program's session, takes the null device as its standard input, output
// and error, closes every other descriptor, and runs the batch's commands
// one after the other, each as a child it waits for; a command whose output
// is redirected gets that file (created or emptied) as its standard output.
// Everything the runner needs is prepared before the fork, so that the
// runner itself only makes system calls.
#include "platform/batch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/system.h"
#include "platform/text.h"

extern char** environ;

namespace platform {

struct RunningBatch::State {
  pid_t pid = -1;
  bool ended = false;
};

namespace {

// Every batch started by this process, until it is known to have ended.
std::vector<std::shared_ptr<RunningBatch::State>>& startedBatches() {
  static std::vector<std::shared_ptr<RunningBatch::State>> batches;
  return batches;
}

void forgetEnded() {
  std::erase_if(startedBatches(), [](const auto& state) { return state->ended; });
}

// Collects the runner's end without waiting; true when it has ended.
bool collect(RunningBatch::State& state, bool wait) {
  if (state.ended) return true;
  int status = 0;
  for (;;) {
    pid_t got = ::waitpid(state.pid, &status, wait ? 0 : WNOHANG);
    if (got == 0) return false;
    if (got < 0 && errno == EINTR) continue;
    // Ended, or no longer a child of ours (nothing left to wait for).
    state.ended = true;
    return true;
  }
}

struct PreparedCommand {
  std::vector<std::string> args;
  std::vector<char*> argv;
  std::string outputFile;
};

[[noreturn]] void runBatch(const std::vector<PreparedCommand>& commands, const char* client, const char* directory) {
  ::setsid();
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Every handler of the program (among them the one that removes its
  // secret files) is dropped: the batch starts with each signal's default.
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
  }
  int null = ::open("/dev/null", O_RDWR);
  if (null < 0) ::_exit(126);
  for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
  if (::close_range(3, ~0U, 0) != 0) {
    for (int fd = 3; fd < 65536; ++fd) ::close(fd);
  }
  if (::chdir(directory) != 0) ::_exit(126);
  for (const PreparedCommand& command : commands) {
    pid_t pid = ::fork();
    if (pid == 0) {
      if (!command.outputFile.empty()) {
        int out = ::open(command.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0) ::_exit(1);
        ::dup2(out, 1);
        ::close(out);
      }
      ::execve(client, command.argv.data(), environ);
      ::_exit(127);
    }
    if (pid < 0) continue;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::_exit(0);
}

}  // namespace

RunningBatch::RunningBatch() = default;
RunningBatch::RunningBatch(std::shared_ptr<State> state) : state_(std::move(state)) {}
RunningBatch::~RunningBatch() = default;
RunningBatch::RunningBatch(RunningBatch&&) noexcept = default;
RunningBatch& RunningBatch::operator=(RunningBatch&&) noexcept = default;

bool RunningBatch::running() {
  if (!state_) return false;
  bool ended = collect(*state_, false);
  if (ended) forgetEnded();
  return !ended;
}

BatchStart startClientBatch(const std::string& batchPath, const std::string& workingDirectory) {
  BatchStart start;
  std::string client = environmentValue(kClientSetting);
  if (client.empty()) {
    start.message = formatText(
        "%s is not set: set it to the path of the Vault command-line client ss (ss is not looked up on PATH)",
        kClientSetting);
    return start;
  }
  if (isDirectory(client) || ::access(client.c_str(), X_OK) != 0) {
    int error = isDirectory(client) ? EACCES : errno;
    start.message = formatText("%s names %s, which cannot be run: %s", kClientSetting, client.c_str(),
                               systemErrorText(error).c_str());
    return start;
  }

  File file = File::open(batchPath, OpenMode::ReadBinary);
  std::string text;
  bool read = file.isOpen();
  if (read) {
    char chunk[65536];
    for (;;) {
      std::int64_t got = file.read(chunk, sizeof chunk);
      if (got < 0) {
        read = false;
        break;
      }
      if (got == 0) break;
      text.append(chunk, static_cast<std::size_t>(got));
    }
  }
  if (!read) {
    start.message = formatText("cannot read the batch %s: %s", batchPath.c_str(),
                               systemErrorText(lastError()).c_str());
    return start;
  }

  std::vector<PreparedCommand> commands;
  std::size_t lineNumber = 0;
  for (std::size_t begin = 0; begin < text.size();) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    begin = end + 1;
    ++lineNumber;
    BatchLine split = splitBatchLine(line);
    if (split.refused) {
      start.message = formatText("%s line %zu not run: %s", batchPath.c_str(), lineNumber, split.reason.c_str());
      return start;
    }
    if (split.empty) continue;
    PreparedCommand command;
    command.args = std::move(split.command.words);
    command.args.front() = client;
    command.outputFile = std::move(split.command.outputFile);
    commands.push_back(std::move(command));
  }
  for (PreparedCommand& command : commands) {
    for (std::string& arg : command.args) command.argv.push_back(arg.data());
    command.argv.push_back(nullptr);
  }

  pid_t pid = ::fork();
  if (pid < 0) {
    start.message = formatText("cannot start the batch %s: %s", batchPath.c_str(), systemErrorText(errno).c_str());
    return start;
  }
  if (pid == 0) runBatch(commands, client.c_str(), workingDirectory.empty() ? "." : workingDirectory.c_str());

  auto state = std::make_shared<RunningBatch::State>();
  state->pid = pid;
  startedBatches().push_back(state);
  start.started = true;
  start.batch = RunningBatch(std::move(state));
  return start;
}

void waitForStartedBatchesForTesting() {
  for (auto& state : startedBatches()) collect(*state, true);
  forgetEnded();
}

}  // namespace platform

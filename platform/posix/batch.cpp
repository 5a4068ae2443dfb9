// Starting a client batch on POSIX.
//
// The program forks one runner process for the batch. The runner leaves the
// program's session, takes the null device as its standard input, output
// and error, closes every other descriptor, and runs the batch's commands
// one after the other, each as a child it waits for; a command whose output
// is redirected gets that file (created or emptied) as its standard output.
// Each command's child shares the runner's memory until it executes the
// client (vfork) instead of being a copy of it. Everything the runner needs
// is prepared before the fork, so that the runner and each command's child
// only make system calls.
#include "platform/batchcalls.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/error.h"
#include "platform/file.h"

extern char** environ;

namespace platform {

struct RunningBatch::State {
  pid_t pid = -1;
  bool ended = false;
};

namespace systemcalls {

bool batchEnded(RunningBatch::State& state, bool wait) {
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

}  // namespace systemcalls

namespace {

struct PreparedCommand {
  std::vector<std::string> args;
  std::vector<char*> argv;
  std::string outputFile;
};

// Starts one command: a child that shares the runner's memory until it
// executes the client (vfork), so that no copy of the program is made for
// each command of a long batch. The child only makes system calls: it opens
// the output file (created or emptied) as its standard output and executes
// the client, or ends at once. The child's pid, or -1.
pid_t startCommand(const PreparedCommand& command, const char* client) {
  const char* const output = command.outputFile.empty() ? nullptr : command.outputFile.c_str();
  char* const* const argv = command.argv.data();
  const pid_t pid = ::vfork();
  if (pid != 0) return pid;
  if (output != nullptr) {
    const int out = ::open(output, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) ::_exit(1);
    ::dup2(out, 1);
    ::close(out);
  }
  ::execve(client, argv, environ);
  ::_exit(127);
}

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
    const pid_t pid = startCommand(command, client);
    if (pid < 0) continue;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::_exit(0);
}

}  // namespace

namespace systemcalls {

bool runnableProgram(const std::string& path) {
  if (isDirectory(path)) {
    setLastError(EACCES);
    return false;
  }
  if (::access(path.c_str(), X_OK) != 0) {
    setLastError(errno);
    return false;
  }
  return true;
}

std::shared_ptr<RunningBatch::State> startBatchRunner(const std::string&, const std::vector<BatchCommand>& batchCommands,
                                                      const std::string& client, const std::string& directory) {
  std::vector<PreparedCommand> commands;
  for (const BatchCommand& command : batchCommands) commands.push_back({command.words, {}, command.outputFile});
  for (PreparedCommand& command : commands) {
    for (std::string& arg : command.args) command.argv.push_back(arg.data());
    command.argv.push_back(nullptr);
  }

  pid_t pid = ::fork();
  if (pid < 0) {
    setLastError(errno);
    return nullptr;
  }
  if (pid == 0) runBatch(commands, client.c_str(), directory.empty() ? "." : directory.c_str());

  auto state = std::make_shared<RunningBatch::State>();
  state->pid = pid;
  return state;
}

}  // namespace systemcalls

}  // namespace platform

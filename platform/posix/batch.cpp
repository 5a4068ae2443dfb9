// Starting a client batch on POSIX.
//
// The program forks one runner process for the batch. The runner leaves the
// program's session, takes the null device as its standard input, output
// and error, closes every other descriptor, and runs the batch's commands
// one after the other, each as a child it waits for; a command whose output
// is redirected gets that file (created or emptied) as its standard output.
// Everything the runner needs is prepared before the fork, so that the
// runner itself only makes system calls.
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

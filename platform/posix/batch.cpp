// Starting a client batch on POSIX.
//
// A batch runs in a runner process of its own: the program's own executable
// started afresh under the name kRunnerName, never a copy of the running
// program (a copy would share the program's pages, and the system would copy
// each page the program writes for as long as the batch runs). The runner
// starts in its own session, with every signal at its default and none
// blocked, its standard output on the null device, its standard error the
// program's (so the client's messages reach the program's caller), no other
// descriptor of the program, in the batch's directory. The program hands it
// the checked commands through its standard input and closes it; the runner
// reads them to their end before it runs any (a handing cut short runs
// nothing), takes the null device as its standard input and runs the
// commands one after the other, each as a child it waits for. A command
// whose output is redirected gets that file as its standard output, made
// anew: whatever stood under the name is removed first, and the file is
// created exclusively, so it is never written through a link, never opened
// on a FIFO or device, and never another user's. A command whose output
// cannot be made does not run: one line on standard error says why, and
// the command counts as failed. The runner ends with the status of the
// first command that failed (a command ended by a signal: 128 and the
// signal's number), 0 when none did.
//
// The runner's part begins before main: a constructor of this file, which
// every executable that can start a batch holds, sees the runner's name as
// the first word of the command line (the C library hands constructors the
// command line) and never returns.
//
// The runner holds the working directory's lock as long as it runs: the
// lock's descriptor (the lock the batch was started with) is its descriptor 3,
// which the commands it runs inherit too. A program that is stopped ends
// its running batches first: the runner leads a process group of its own,
// which is told to terminate.
#include "platform/batchcalls.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/filelock.h"
#include "platform/interruptcalls.h"
#include "platform/posix/native.h"

extern char** environ;

namespace platform {

struct RunningBatch::State {
  pid_t pid = -1;
  bool ended = false;
  std::optional<int> status;   // once ended, when it could be waited for
};

namespace {

// A waited-for child's end as one number: its exit status, or 128 and the
// number of the signal that ended it.
int statusOf(int waited) { return WIFSIGNALED(waited) ? 128 + WTERMSIG(waited) : WEXITSTATUS(waited); }

}  // namespace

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
    if (got == state.pid) state.status = statusOf(status);
    forgetOnInterrupt(state.pid);
    return true;
  }
}

void endBatchNow(std::intptr_t batch) { ::kill(-static_cast<pid_t>(batch), SIGTERM); }

std::optional<int> endedBatchStatus(const RunningBatch::State& state) { return state.status; }

}  // namespace systemcalls

namespace {

// The first word of the runner's command line, and its only one.
constexpr char kRunnerName[] = "vaulttools-batch-runner";

// A descriptor this file holds, closed when dropped.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The handed commands: the client's path, then the number of commands and,
// for each, the number of its words, its words and its output file. A
// number is eight bytes in the machine's order (the runner is the same
// executable), a text its length as a number and its bytes.
void putNumber(std::string& out, std::uint64_t number) {
  char bytes[sizeof number];
  std::memcpy(bytes, &number, sizeof number);
  out.append(bytes, sizeof bytes);
}

void putText(std::string& out, std::string_view text) {
  putNumber(out, text.size());
  out.append(text);
}

std::string handedCommands(const std::string& client, const std::vector<BatchCommand>& commands) {
  std::size_t size = 2 * sizeof(std::uint64_t) + client.size();
  for (const BatchCommand& command : commands) {
    size += 2 * sizeof(std::uint64_t) + command.outputFile.size();
    for (const std::string& word : command.words) size += sizeof(std::uint64_t) + word.size();
  }
  std::string out;
  out.reserve(size);
  putText(out, client);
  putNumber(out, commands.size());
  for (const BatchCommand& command : commands) {
    putNumber(out, command.words.size());
    for (const std::string& word : command.words) putText(out, word);
    putText(out, command.outputFile);
  }
  return out;
}

// Reads the handed commands back; `whole` turns false at the first number
// or text that runs past the end.
struct HandedReader {
  std::string_view rest;
  bool whole = true;

  std::uint64_t number() {
    std::uint64_t value = 0;
    if (rest.size() < sizeof value) {
      whole = false;
      return 0;
    }
    std::memcpy(&value, rest.data(), sizeof value);
    rest.remove_prefix(sizeof value);
    return value;
  }

  std::string text() {
    const std::uint64_t length = number();
    if (!whole || length > rest.size()) {
      whole = false;
      return {};
    }
    std::string value(rest.substr(0, length));
    rest.remove_prefix(length);
    return value;
  }
};

struct PreparedCommand {
  std::vector<std::string> args;
  std::vector<char*> argv;
  std::string outputFile;
};

// Writes one line on the runner's standard error (the program's): the
// batch's output file that could not be made, and why.
void sayOutputNotMade(const std::string& outputFile, int error) {
  const std::string line = "the client batch's output file " + outputFile + " cannot be made: " + std::strerror(error) + "\n";
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t written = ::write(2, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Makes a command's output file anew: what stands under its name goes
// first (a file, a link or a FIFO, where the user may remove it), then the
// file is created exclusively, without following a link and without
// waiting. The descriptor, or -1 after a line on standard error.
int makeOutputFile(const std::string& outputFile) {
  int removed = ::unlink(outputFile.c_str());
  const int removeError = removed == 0 ? 0 : errno;
  int fd;
  do {
    fd = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // The removal's reason tells more than "exists" where it failed.
    sayOutputNotMade(outputFile, errno == EEXIST && removeError != 0 && removeError != ENOENT ? removeError : errno);
    return -1;
  }
  return fd;
}

// Starts one command: a child that shares the runner's memory until it
// executes the client (vfork), so that no copy of the runner is made for
// each command of a long batch. The child only makes system calls: it takes
// `output` (a descriptor, or -1 for none) as its standard output and
// executes the client, or ends at once. The child's pid, or -1.
pid_t startCommand(const PreparedCommand& command, const char* client, int output) {
  char* const* const argv = command.argv.data();
  const pid_t pid = ::vfork();
  if (pid != 0) return pid;
  if (output >= 0 && ::dup2(output, 1) < 0) ::_exit(126);
  ::execve(client, argv, environ);
  ::_exit(127);
}

// The runner: reads the handed commands from its standard input to the end,
// then runs them.
[[noreturn]] void runHandedBatch() {
  std::string handed;
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(0, chunk, sizeof chunk);
    if (got > 0) {
      handed.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      ::_exit(126);
    }
  }

  HandedReader reader{handed};
  const std::string client = reader.text();
  std::vector<PreparedCommand> commands;
  for (std::uint64_t count = reader.number(); reader.whole && count > 0; --count) {
    PreparedCommand command;
    for (std::uint64_t words = reader.number(); reader.whole && words > 0; --words)
      command.args.push_back(reader.text());
    command.outputFile = reader.text();
    commands.push_back(std::move(command));
  }
  if (!reader.whole || !reader.rest.empty()) ::_exit(126);
  for (PreparedCommand& command : commands) {
    for (std::string& arg : command.args) command.argv.push_back(arg.data());
    command.argv.push_back(nullptr);
  }

  const int null = ::open("/dev/null", O_RDONLY);
  if (null < 0) ::_exit(126);
  if (null != 0) {
    ::dup2(null, 0);
    ::close(null);
  }
  int firstFailure = 0;
  for (const PreparedCommand& command : commands) {
    int status = 1;
    const int output = command.outputFile.empty() ? -1 : makeOutputFile(command.outputFile);
    if (command.outputFile.empty() || output >= 0) {
      const pid_t pid = startCommand(command, client.c_str(), output);
      if (output >= 0) ::close(output);
      status = 126;
      int waited = 0;
      if (pid > 0) {
        pid_t got;
        do {
          got = ::waitpid(pid, &waited, 0);
        } while (got < 0 && errno == EINTR);
        if (got == pid) status = statusOf(waited);
      }
    }
    if (firstFailure == 0) firstFailure = status;
  }
  ::_exit(firstFailure);
}

// Runs before main (and before the program's own objects are made): in a
// runner, runs the batch and ends; in every other start, returns at once.
[[gnu::constructor(101)]] void becomeRunnerWhenNamedSo(int argc, char** argv, char**) {
  if (argc == 1 && argv != nullptr && argv[0] != nullptr && std::strcmp(argv[0], kRunnerName) == 0) runHandedBatch();
}

// Starts the runner with `input` as its standard input, holding `lock` (or
// none); its pid, or -1 with the error recorded.
pid_t startRunner(int input, const std::string& directory, NativeHandle lock) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // Every handler of the program (among them the one that removes its
  // secret files) and every ignored signal is dropped: the batch starts
  // with each signal's default. Every bit of the set is on: sigfillset
  // leaves out the C library's own signals, which the started process would
  // then get ignored.
  sigset_t signals;
  std::memset(&signals, 0xff, sizeof signals);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // The client's messages go where the program's go; a program started
  // without a standard error gives the batch the null device there.
  if (::fcntl(2, F_GETFD) >= 0)
    posix_spawn_file_actions_adddup2(&actions, 2, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The directory's lock, which the batch holds while it runs.
  const bool holdsLock = lock != NativeHandle::none;
  if (holdsLock) posix_spawn_file_actions_adddup2(&actions, descriptorOf(lock), 3);
  posix_spawn_file_actions_addclosefrom_np(&actions, holdsLock ? 4 : 3);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

  std::string name = kRunnerName;
  char* argv[] = {name.data(), nullptr};
  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    setLastError(failed);
    return -1;
  }
  return pid;
}

// Sends all of `text` to the runner; false with the error recorded.
bool sendAll(int to, std::string_view text) {
  while (!text.empty()) {
    const ssize_t sent = ::send(to, text.data(), text.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      setLastError(errno);
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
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

std::string fullProgramPath(const std::string& path) { return pathFromCurrentDirectory(path); }

// The layer runs a batch in any directory it can enter.
std::string batchDirectoryRefusal(const std::string&) { return {}; }

// The layer runs the split commands itself: the runner has no file (the
// checked text is for the command interpreter of Windows).
RunnerFile runnerFile(const std::string&, const std::string&) { return {}; }

std::shared_ptr<RunningBatch::State> startBatchRunner(const std::vector<BatchCommand>& commands,
                                                      const std::string& client, const std::string& directory,
                                                      const RunnerFile&, NativeHandle lock) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    setLastError(errno);
    return nullptr;
  }
  Descriptor ours(ends[0]);
  Descriptor theirs(ends[1]);
  const pid_t pid = startRunner(theirs.get(), directory, lock);
  if (pid < 0) return nullptr;
  // Once the program's end is closed, a runner that ends early fails the
  // sending instead of leaving it waiting.
  theirs.close();
  const bool handed = sendAll(ours.get(), handedCommands(client, commands));
  ours.close();
  auto state = std::make_shared<RunningBatch::State>();
  state->pid = pid;
  endOnInterrupt(pid);
  if (!handed) {
    // The runner saw its commands cut short, runs none of them and ends;
    // the error of the sending stays the recorded one.
    batchEnded(*state, true);
    return nullptr;
  }
  return state;
}

}  // namespace systemcalls

}  // namespace platform

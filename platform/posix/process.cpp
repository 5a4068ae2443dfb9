/*
 * Runs a child program to its end with posix_spawn, copies out the process's own environment, and
 * makes directories under unique names. The child gets just the environment passed in, so a caller
 * who wants the inherited settings must pass them on. Failures are recorded with setLastError, and
 * the returned value tells how far the call got.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/error.h"
#include "platform/processcalls.h"

extern char** environ;

namespace platform {

namespace systemcalls {

std::vector<std::string> inheritedEnvironment() {
  std::vector<std::string> settings;
  for (char** e = environ; *e != nullptr; ++e) settings.emplace_back(*e);
  return settings;
}

ChildRun startAndWait(const std::string& program, std::vector<std::string> args, std::vector<std::string> environment,
                      const std::string& workingDirectory, const std::string& outPath, const std::string& errPath) {
  ChildRun run;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child performs these actions in order. The output files are opened before the directory
  // changes, so their relative paths start from the parent's directory, while a relative program
  // path starts from workingDirectory.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outPath.empty())
    posix_spawn_file_actions_addclose(&actions, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    setLastError(rc);
    return run;
  }
  run.started = true;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      setLastError(errno);
      return run;
    }
  }
  // An exit with 3 sets exited and exitCode 3; a death by signal sets endedBySignal and leaves
  // exitCode untouched.
  run.exited = WIFEXITED(status);
  run.endedBySignal = WIFSIGNALED(status);
  if (run.exited) run.exitCode = WEXITSTATUS(status);
  return run;
}

}  // namespace systemcalls

std::optional<std::string> makeUniqueDirectory(const std::string& prefix) {
  std::string pattern = prefix + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    setLastError(errno);
    return std::nullopt;
  }
  return pattern;
}

}  // namespace platform

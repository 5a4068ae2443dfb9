// Starting a client batch on Windows: the command interpreter runs the
// checked batch file, as `cmd.exe /c <batch>`, detached from the program's
// console group, with the null device as its standard input, output and
// error and no other handle of the program. It finds the client as "ss" on
// PATH, where the directory of the client that the setting names comes
// first; so that setting must name a program called ss. The process handle
// is kept to tell when the batch has ended.
#include "platform/batchcalls.h"

#include <utility>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/system.h"
#include "platform/systemcalls.h"
#include "platform/win32/native.h"

namespace platform {

struct RunningBatch::State {
  HANDLE process = nullptr;
  bool ended = false;
  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (process != nullptr) ::CloseHandle(process);
  }
};

namespace {

// The file name of a path and where it starts.
std::size_t nameStart(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/:");
  return separator == std::string::npos ? 0 : separator + 1;
}

bool runnableName(const std::string& path) {
  const std::string name = lowerCase(path.substr(nameStart(path)));
  for (const char* runnable : {"ss.exe", "ss.com"}) {
    if (name == runnable) return true;
  }
  return false;
}

// The inherited environment with the client's directory first on PATH.
std::vector<std::string> batchEnvironment(const std::string& client) {
  const std::size_t start = nameStart(client);
  const std::string directory = start == 0 ? std::string(".") : client.substr(0, start);
  std::vector<std::string> settings = systemcalls::inheritedEnvironment();
  bool found = false;
  for (std::string& setting : settings) {
    if (lowerCase(setting.substr(0, 5)) != "path=") continue;
    setting.insert(5, directory + ";");
    found = true;
  }
  if (!found) settings.push_back("PATH=" + directory);
  return settings;
}

std::string interpreter() {
  const std::string named = environmentValue("ComSpec");
  if (!named.empty()) return named;
  char system[MAX_PATH] = {};
  const UINT length = ::GetSystemDirectoryA(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return "cmd.exe";
  return joinPath(system, "cmd.exe");
}

}  // namespace

namespace systemcalls {

bool batchEnded(RunningBatch::State& state, bool wait) {
  if (state.ended) return true;
  const DWORD got = ::WaitForSingleObject(state.process, wait ? INFINITE : 0);
  if (got == WAIT_TIMEOUT) return false;
  state.ended = true;   // ended, or nothing left to wait for
  return true;
}

bool runnableProgram(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return failWithLastError();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    setLastError(static_cast<int>(ERROR_ACCESS_DENIED));
    return false;
  }
  // The command interpreter finds the client by the name ss alone.
  if (!runnableName(path)) {
    setLastError(static_cast<int>(ERROR_INVALID_NAME));
    return false;
  }
  return true;
}

std::shared_ptr<RunningBatch::State> startBatchRunner(const std::string& batchPath, const std::vector<BatchCommand>&,
                                                      const std::string& client, const std::string& directory) {
  InheritableHandle null("NUL", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  if (!null.isOpen()) return nullptr;
  // The batch's full path: the interpreter starts in directory.
  char full[MAX_PATH] = {};
  const DWORD length = ::GetFullPathNameA(batchPath.c_str(), MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH) return failWithLastError(), nullptr;
  // "/s": the outer quotes go and the quoted batch path stays as it is.
  const std::string commandLine = quotedArgument(interpreter()) + " /d /s /c \"\"" + full + "\"\"";
  const std::vector<std::string> environment = batchEnvironment(client);
  const HANDLE process = startProcess(commandLine, &environment, directory, null.handle, null.handle, null.handle,
                                      CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW);
  if (process == nullptr) return nullptr;
  auto state = std::make_shared<RunningBatch::State>();
  state->process = process;
  return state;
}

}  // namespace systemcalls

}  // namespace platform

// Starting a client batch on Windows: the command interpreter runs the
// checked lines of the batch, detached from the program's console group,
// with the null device as its standard input and output, the program's
// standard error as its own (so the client's messages reach the program's
// caller) and no other handle of the program. The lines name the client by the full path that the
// setting gives (a program called ss), so the interpreter searches for it
// neither in the working directory (which it would search first) nor on
// PATH. They go to the interpreter as a batch file of their own in the
// working directory, "<batch>.run.cmd", written aside and put in place as
// the programs' batches are, and removed once the batch has ended (or the
// program is interrupted). It is started as `cmd.exe /c .\<name>` in that
// directory: a name relative to it, which holds no "%" that the interpreter
// would expand on its command line as it would in a full path. After each
// command the file notes the status of the first one that failed, and it
// ends the interpreter with it (0 when none failed), as the runner of POSIX
// ends. The process handle is kept to tell when the batch has ended and
// with what status.
// The batch is put in a job of its own, which a stopped program ends
// (interrupt.h).
#include "platform/batchcalls.h"

#include <optional>
#include <utility>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/interrupt.h"
#include "platform/path.h"
#include "platform/report.h"
#include "platform/interruptcalls.h"
#include "platform/system.h"
#include "platform/systemcalls.h"
#include "platform/win32/native.h"

namespace platform {

struct RunningBatch::State {
  HANDLE process = nullptr;
  HANDLE job = nullptr;
  bool ended = false;
  std::optional<int> status;                        // once ended
  std::string runFile;                              // the lines the interpreter runs
  std::optional<RemoveOnInterrupt> runFileOnInterrupt;
  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (job != nullptr) {
      forgetOnInterrupt(reinterpret_cast<std::intptr_t>(job));
      ::CloseHandle(job);
    }
    if (process != nullptr) ::CloseHandle(process);
    removeRunFile();
  }
  // Removes the file the interpreter ran, leaving the recorded error as it
  // was.
  void removeRunFile() {
    if (runFile.empty()) return;
    const int error = lastError();
    removeFile(runFile);
    runFile.clear();
    runFileOnInterrupt.reset();
    setLastError(error);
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

// The name of the file the interpreter runs for the batch at batchPath: the
// batch's own name with every character but letters, digits, "." "-" and
// "_" made "_", so that the interpreter reads nothing of it as its own.
std::string runFileName(const std::string& batchPath) {
  std::string name = batchPath.substr(nameStart(batchPath)) + ".run.cmd";
  for (char& c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == '_';
    if (!plain) c = '_';
  }
  return name;
}

// The lines the interpreter runs: each checked command line, followed by a
// line that keeps the status of the first command that failed; the last
// line ends the interpreter with it.
std::string runFileText(const std::string& checkedText) {
  constexpr char kNoteFailure[] =
      "@if not \"%errorlevel%\"==\"0\" if \"%vaulttools_batch_status%\"==\"0\" "
      "set \"vaulttools_batch_status=%errorlevel%\"\n";
  std::string text = "@set \"vaulttools_batch_status=0\"\n";
  for (std::size_t begin = 0; begin < checkedText.size();) {
    std::size_t end = checkedText.find('\n', begin);
    if (end == std::string::npos) end = checkedText.size();
    text.append(checkedText, begin, end - begin).append("\n").append(kNoteFailure);
    begin = end + 1;
  }
  return text + "@exit %vaulttools_batch_status%\n";
}

// The program's standard error as a handle the batch inherits, closed at
// the end of its scope; null when the program has none.
struct InheritedError {
  HANDLE handle = nullptr;
  InheritedError() {
    const HANDLE own = ::GetStdHandle(STD_ERROR_HANDLE);
    if (own == nullptr || own == INVALID_HANDLE_VALUE ||
        !::DuplicateHandle(::GetCurrentProcess(), own, ::GetCurrentProcess(), &handle, 0, TRUE, DUPLICATE_SAME_ACCESS))
      handle = nullptr;
  }
  ~InheritedError() {
    if (handle != nullptr) ::CloseHandle(handle);
  }
  InheritedError(const InheritedError&) = delete;
  InheritedError& operator=(const InheritedError&) = delete;
};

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
  DWORD code = 0;
  if (got == WAIT_OBJECT_0 && ::GetExitCodeProcess(state.process, &code)) state.status = static_cast<int>(code);
  state.removeRunFile();
  if (state.job != nullptr) forgetOnInterrupt(reinterpret_cast<std::intptr_t>(state.job));
  return true;
}

void endBatchNow(std::intptr_t batch) { ::TerminateJobObject(reinterpret_cast<HANDLE>(batch), 1); }

std::optional<int> endedBatchStatus(const RunningBatch::State& state) { return state.status; }

std::string fullProgramPath(const std::string& path) {
  char full[MAX_PATH] = {};
  const DWORD length = ::GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH) return path;
  return full;
}

bool runnableProgram(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return failWithLastError();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    setLastError(static_cast<int>(ERROR_ACCESS_DENIED));
    return false;
  }
  // The batches name the client ss; it is a program (a batch run from a
  // batch would not come back to the lines after it).
  if (!runnableName(path)) {
    setLastError(static_cast<int>(ERROR_INVALID_NAME));
    return false;
  }
  return true;
}

std::shared_ptr<RunningBatch::State> startBatchRunner(const std::string& batchPath, const std::vector<BatchCommand>&,
                                                      const std::string& checkedText, const std::string&,
                                                      const std::string& directory) {
  InheritableHandle null("NUL", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  if (!null.isOpen()) return nullptr;
  auto state = std::make_shared<RunningBatch::State>();
  const std::string name = runFileName(batchPath);
  // It may hold a password, as the batch may.
  ReportWriter runFile;
  if (!runFile.open(joinPath(directory, name), FileAccess::OwnerOnly) || !runFile.write(runFileText(checkedText)) ||
      !runFile.commit()) {
    setLastError(runFile.error().native);
    return nullptr;
  }
  state->runFile = fullProgramPath(runFile.path());
  state->runFileOnInterrupt.emplace(state->runFile);
  // "/s": the outer quotes go and the quoted name stays as it is; "/v:off":
  // a "!" is text, as the lines were checked.
  const std::string commandLine = quotedArgument(interpreter()) + " /d /v:off /s /c \"\".\\" + name + "\"\"";
  const InheritedError error;
  const HANDLE process = startProcess(commandLine, nullptr, directory, null.handle, null.handle,
                                      error.handle != nullptr ? error.handle : null.handle,
                                      CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW);
  if (process == nullptr) return nullptr;
  state->process = process;
  state->job = ::CreateJobObjectA(nullptr, nullptr);
  if (state->job != nullptr && !::AssignProcessToJobObject(state->job, process)) {
    ::CloseHandle(state->job);
    state->job = nullptr;
  }
  if (state->job != nullptr) endOnInterrupt(reinterpret_cast<std::intptr_t>(state->job));
  return state;
}

}  // namespace systemcalls

}  // namespace platform

// Starting a client batch on Windows: the command interpreter runs the
// checked lines of the batch, detached from the program's console group,
// with the null device as its standard input and output, the program's
// standard error as its own (so the client's messages reach the program's
// caller) and no other handle of the program. The lines name the client by the full path that the
// setting gives (a program called ss), so the interpreter searches for it
// neither in the working directory (which it would search first) nor on
// PATH. They go to the interpreter as a batch file of their own in the
// working directory, "<batch>.run.cmd", which the neutral layer writes from
// the text given here (aside and put in place, as the programs' batches
// are) before the runner is started, and which is removed once the batch
// has ended (or the program is interrupted). It is started as
// `cmd.exe /c .\<name>` in that directory: a name relative to it, which holds no "%" that the interpreter
// would expand on its command line as it would in a full path. After each
// command the file notes the status of the first one that failed, and it
// ends the interpreter with it (0 when none failed), as the runner of POSIX
// ends. The process handle is kept to tell when the batch has ended and
// with what status.
//
// The interpreter reads a batch file in its console's code page, the OEM
// one (850, 437...), while the program's texts are in the ANSI code page
// (1252...), in which the client reads its command line too: "\xE9" would
// reach the client as another letter. So the run file holds ASCII alone:
// each run of characters above 127 of a line stands in it as "%NAME%" of a
// setting that the interpreter's environment gives, which it expands as it
// reads the line, whatever its console's code page. Such characters are
// never the interpreter's own (none is a quote, "%", "|", "&", "<", ">" or
// "^"), so the line means what the checked line meant.
//
// The batch runs in a job of its own that ends it when the program's last
// handle of the job closes, however the program ends, a kill included: a
// Windows batch cannot hold the program's lock after it. A stopped program
// ends it at once (interrupt.h).
//
// The interpreter cannot make a network path (\\server\share) its current
// folder: it would run in the Windows folder instead and not find the run
// file. A batch for such a directory is refused before anything is written.
#include "platform/batchcalls.h"

#include <optional>
#include <utility>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/interrupt.h"
#include "platform/interruptcalls.h"
#include "platform/path.h"
#include "platform/processcalls.h"
#include "platform/system.h"
#include "platform/text.h"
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
      // Closing the last handle ends a batch still running; it is waited
      // for, so that its run file can go.
      ::CloseHandle(job);
      if (!ended && process != nullptr) ::WaitForSingleObject(process, INFINITE);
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

// The prefix of the settings that carry a run file's characters above 127.
constexpr char kTextSetting[] = "VAULT_RUN_TEXT_";

// A run file's text in ASCII, and the settings that it expands to the text.
struct AsciiText {
  std::string text;
  std::vector<std::string> settings;   // NAME=VALUE
};

// Every run of characters above 127 in text (a double-byte character's lead
// byte with its trail byte, whatever that is) becomes "%NAME%" of a setting
// whose value is the run.
AsciiText asciiText(const std::string& text) {
  AsciiText ascii;
  auto high = [&](std::size_t at) { return at < text.size() && static_cast<unsigned char>(text[at]) >= 0x80; };
  for (std::size_t at = 0; at < text.size();) {
    if (!high(at)) {
      ascii.text.push_back(text[at++]);
      continue;
    }
    std::size_t end = at;
    while (high(end)) {
      const bool trail = ::IsDBCSLeadByte(static_cast<BYTE>(text[end])) && end + 1 < text.size() &&
                         text[end + 1] != '\n' && text[end + 1] != '\r';
      end += trail ? 2 : 1;
    }
    const std::string name = kTextSetting + std::to_string(ascii.settings.size() + 1);
    ascii.settings.push_back(name + "=" + text.substr(at, end - at));
    ascii.text += "%" + name + "%";
    at = end;
  }
  return ascii;
}

// The program's environment with the run file's settings in place of any
// of their names it holds.
std::vector<std::string> environmentWith(const std::vector<std::string>& settings) {
  std::vector<std::string> environment;
  const std::string prefix = lowerCase(kTextSetting);
  for (std::string& setting : systemcalls::inheritedEnvironment())
    if (lowerCase(setting.substr(0, prefix.size())) != prefix) environment.push_back(std::move(setting));
  environment.insert(environment.end(), settings.begin(), settings.end());
  return environment;
}

// A job that ends its processes when its last handle closes.
HANDLE jobEndingWithItsHandle() {
  const HANDLE job = ::CreateJobObjectA(nullptr, nullptr);
  if (job == nullptr) return failWithLastError(), nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    failWithLastError();
    ::CloseHandle(job);
    return nullptr;
  }
  return job;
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

std::string batchDirectoryRefusal(const std::string& directory) {
  const std::string full = fullProgramPath(directory.empty() ? "." : directory);
  const bool network = full.size() >= 2 && (full[0] == '\\' || full[0] == '/') && (full[1] == '\\' || full[1] == '/');
  if (!network) return {};
  return formatText(
      "%s is a network path (\\\\server\\share), which the command interpreter cannot run a batch in: "
      "start the program in a folder on a drive letter",
      full.c_str());
}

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

RunnerFile runnerFile(const std::string& batchPath, const std::string& checkedText) {
  AsciiText ascii = asciiText(runFileText(checkedText));
  return {.name = runFileName(batchPath), .text = std::move(ascii.text), .settings = std::move(ascii.settings),
          .path = {}};
}

std::shared_ptr<RunningBatch::State> startBatchRunner(const std::vector<BatchCommand>&, const std::string&,
                                                      const std::string& directory, const RunnerFile& file,
                                                      NativeHandle) {
  auto state = std::make_shared<RunningBatch::State>();
  // The state removes the written file on every end from here on.
  state->runFile = fullProgramPath(file.path);
  state->runFileOnInterrupt.emplace(state->runFile);
  InheritableHandle null("NUL", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  if (!null.isOpen()) return nullptr;
  state->job = jobEndingWithItsHandle();
  if (state->job == nullptr) return nullptr;
  endOnInterrupt(reinterpret_cast<std::intptr_t>(state->job));
  // "/s": the outer quotes go and the quoted name stays as it is; "/v:off":
  // a "!" is text, as the lines were checked.
  const std::string commandLine = quotedArgument(interpreter()) + " /d /v:off /s /c \"\".\\" + file.name + "\"\"";
  const std::vector<std::string> environment = environmentWith(file.settings);
  const InheritedError error;
  state->process = startProcess(commandLine, file.settings.empty() ? nullptr : &environment, directory, null.handle,
                                null.handle, error.handle != nullptr ? error.handle : null.handle,
                                CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW, state->job);
  if (state->process == nullptr) return nullptr;
  return state;
}

}  // namespace systemcalls

}  // namespace platform

/*
 * Turns a list of arguments into a Windows command line, starts the program with redirected
 * standard handles and waits for its exit code. startAndWait quotes the arguments, opens the null
 * device and the output files as inheritable handles and passes them to startProcess, which limits
 * inheritance to those handles and can put the child in a job before it runs. A failed start or
 * wait records its error, and the flags of ChildRun tell how far the run got. makeUniqueDirectory
 * stands apart and shares just the error reporting.
 */
#include "platform/process.h"

#include <cstdint>
#include <memory>

#include "platform/error.h"
#include "platform/processcalls.h"
#include "platform/win32/native.h"

namespace platform {

std::string quotedArgument(const std::string& arg) {
  // Backslashes alone need no quoting, because the C runtime takes them literally unless a quote
  // follows.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character shows what they mean. One backslash
    // before a quote becomes 1 * 2 + 1 = 3: two read back as the backslash, the third escapes the
    // quote. Before another character the run is written unchanged.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, '\\');
  quoted.push_back('"');
  return quoted;
}

InheritableHandle::InheritableHandle(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{};
  inherit.nLength = sizeof inherit;
  // startProcess names its standard handles in a handle list, which accepts just handles that are
  // marked inheritable.
  inherit.bInheritHandle = TRUE;
  handle = ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) failWithLastError();
}

InheritableHandle::~InheritableHandle() {
  if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
}

namespace {

// Owns the memory of an attribute list. The pointer is set after initialisation succeeds, so the
// destructor does not delete a list that was never set up; its body runs before storage is freed.
struct AttributeList {
  std::unique_ptr<unsigned char[]> storage;
  LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
  ~AttributeList() {
    if (list != nullptr) ::DeleteProcThreadAttributeList(list);
  }
};

}  // namespace

HANDLE startProcess(const std::string& commandLine, const std::vector<std::string>* environment,
                    const std::string& directory, HANDLE input, HANDLE output, HANDLE error, DWORD flags,
                    HANDLE job) {
  STARTUPINFOEXA startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = output;
  startup.StartupInfo.hStdError = error;

  // Only the standard handles are inherited, each once.
  HANDLE inherited[3];
  DWORD count = 0;
  for (HANDLE h : {input, output, error}) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) continue;
    bool seen = false;
    // A handle listed twice would make the process creation fail. With output and error the same
    // handle, count ends at 2.
    for (DWORD i = 0; i < count; ++i) seen = seen || inherited[i] == h;
    if (!seen) inherited[count++] = h;
  }
  AttributeList attributes;
  if (count > 0) {
    // The first call has no buffer and is expected to fail; it serves to report the size needed.
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributes.storage = std::make_unique<unsigned char[]>(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.storage.get());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return failWithLastError(), nullptr;
    attributes.list = list;
    // The list keeps a pointer to the array, not a copy, so inherited must stay alive until
    // CreateProcessA has returned.
    if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, count * sizeof(HANDLE),
                                     nullptr, nullptr))
      return failWithLastError(), nullptr;
    startup.lpAttributeList = list;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }

  std::string block;
  if (environment != nullptr) {
    for (const std::string& setting : *environment) {
      block += setting;
      block.push_back('\0');
    }
    // Each setting ends with a null and the block with one more: A=1 alone gives "A=1", null,
    // null. An empty environment still needs two nulls, hence the extra one below.
    block.push_back('\0');
    if (environment->empty()) block.push_back('\0');
  }
  std::string line = commandLine;
  PROCESS_INFORMATION started{};
  // A process for a job is put in it before it runs a single instruction,
  // so that nothing it starts is outside the job.
  if (job != nullptr) flags |= CREATE_SUSPENDED;
  // Inheritance is switched on just when the handle list exists; without the list, TRUE would pass
  // on every inheritable handle of this process.
  if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, count > 0 ? TRUE : FALSE, flags,
                        environment != nullptr ? block.data() : nullptr,
                        directory.empty() ? nullptr : directory.c_str(), &startup.StartupInfo, &started))
    return failWithLastError(), nullptr;
  if (job != nullptr && (!::AssignProcessToJobObject(job, started.hProcess) || ::ResumeThread(started.hThread) == static_cast<DWORD>(-1))) {
    // The error is recorded first, since the cleanup calls below may overwrite it. The child is
    // still suspended or outside the job, so it is ended rather than left behind.
    failWithLastError();
    ::TerminateProcess(started.hProcess, 1);
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return nullptr;
  }
  ::CloseHandle(started.hThread);
  // The process handle stays open and belongs to the caller, who must close it.
  return started.hProcess;
}

namespace systemcalls {

std::vector<std::string> inheritedEnvironment() {
  std::vector<std::string> settings;
  char* block = ::GetEnvironmentStringsA();
  if (block == nullptr) return settings;
  // The strings lie end to end; size plus one steps over the terminator, and an empty string marks
  // the end of the block.
  for (const char* e = block; *e != '\0'; e += settings.back().size() + 1) settings.emplace_back(e);
  ::FreeEnvironmentStringsA(block);
  return settings;
}

ChildRun startAndWait(const std::string& program, std::vector<std::string> args, std::vector<std::string> environment,
                      const std::string& workingDirectory, const std::string& outPath, const std::string& errPath) {
  ChildRun run;
  std::string commandLine;
  for (const std::string& arg : args) {
    if (!commandLine.empty()) commandLine.push_back(' ');
    commandLine += quotedArgument(arg);
  }
  (void)program;   // args[0] is the program's path, the first word of the line
  InheritableHandle input("NUL", GENERIC_READ, OPEN_EXISTING);
  std::optional<InheritableHandle> output;
  // An empty outPath leaves the child without a standard output: the null handle passed below is
  // left out of the inherited ones.
  if (!outPath.empty()) output.emplace(outPath, GENERIC_WRITE, CREATE_ALWAYS);
  InheritableHandle error(errPath, GENERIC_WRITE, CREATE_ALWAYS);
  if (!input.isOpen() || (output && !output->isOpen()) || !error.isOpen()) return run;

  // The environment is passed even when it is empty, so the child then gets no settings instead of
  // inheriting this process's own.
  const HANDLE process = startProcess(commandLine, &environment, workingDirectory, input.handle,
                                      output ? output->handle : nullptr, error.handle, 0);
  if (process == nullptr) return run;
  run.started = true;
  DWORD code = 0;
  if (::WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0 || !::GetExitCodeProcess(process, &code)) {
    // Here started is true while exited has not been set, which tells a lost wait from a program
    // that did not start.
    failWithLastError();
    ::CloseHandle(process);
    return run;
  }
  ::CloseHandle(process);
  run.exited = true;
  // Exit codes are unsigned 32-bit values, so a large one turns negative: 0xC0000005 becomes
  // -1073741819.
  run.exitCode = static_cast<int>(code);
  return run;
}

}  // namespace systemcalls

std::optional<std::string> makeUniqueDirectory(const std::string& prefix) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Mixing in the process id gives processes that start within the same tick different names to
  // try.
  std::uint64_t seed = ::GetTickCount64() ^ (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 20);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string path = prefix;
    for (int i = 0; i < 6; ++i) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      // The high bits are used because the low bits of such a generator repeat after short
      // periods. The remainder, 0 to 35, stays clear of the array's closing null.
      path.push_back(kLetters[(seed >> 33) % 36]);
    }
    // Creating the directory is test and claim in one step, so two processes cannot both get the
    // same name. Just a name already taken leads to another attempt; an error such as a missing
    // parent would recur and ends the search.
    if (::CreateDirectoryA(path.c_str(), nullptr)) return path;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return failWithLastError(), std::nullopt;
  }
  setLastError(static_cast<int>(ERROR_ALREADY_EXISTS));
  return std::nullopt;
}

}  // namespace platform

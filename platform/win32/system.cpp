#include "platform/system.h"

#include <cstdlib>
#include <vector>

#include "platform/win32/native.h"

namespace platform {

std::string userName() {
  char buffer[257] = {};
  DWORD size = sizeof buffer;
  if (::GetUserNameA(buffer, &size)) return buffer;
  return environmentValue("USERNAME");
}

std::string runningProgramPath() {
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return "";
    if (length < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

std::string hostName() {
  char buffer[256] = {};
  DWORD size = sizeof buffer;
  if (::GetComputerNameExA(ComputerNameDnsHostname, buffer, &size)) return buffer;
  size = sizeof buffer;
  if (::GetComputerNameA(buffer, &size)) return buffer;
  return "";
}

// Windows keeps no per-process limit of open handles to raise.
bool raiseOpenFileLimit() { return true; }

// A write to a pipe whose reader has gone fails as a write on Windows
// already.
void failWritesToClosedPipes() {}

void openMissingStandardDescriptors() {
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE h = ::GetStdHandle(which);
    if (h != nullptr && h != INVALID_HANDLE_VALUE) continue;
    const HANDLE null = ::CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (null != INVALID_HANDLE_VALUE) ::SetStdHandle(which, null);
  }
}

// The process's environment block, which started programs inherit; the C
// runtime's copy is kept in step so that std::getenv agrees.
std::string environmentValue(const std::string& name) {
  std::vector<char> buffer(256);
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableA(name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return "";
    if (length < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(length);
  }
}

bool setEnvironmentValue(const std::string& name, const std::string& value) {
  if (name.empty() || name.find('=') != std::string::npos) return false;
  if (!::SetEnvironmentVariableA(name.c_str(), value.empty() ? nullptr : value.c_str())) return false;
  return ::_putenv_s(name.c_str(), value.c_str()) == 0;
}

}  // namespace platform

#include "platform/system.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32/native.h"

#include <winternl.h>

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
// already, and Windows sets no limit on the size of a file a process writes.
void failWritesInsteadOfEnding() {}

void openMissingStandardDescriptors() {
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE h = ::GetStdHandle(which);
    if (h != nullptr && h != INVALID_HANDLE_VALUE) continue;
    const HANDLE null = ::CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (null != INVALID_HANDLE_VALUE) ::SetStdHandle(which, null);
  }
}

namespace {

// The system's table of open handles (SystemExtendedHandleInformation): a
// head with the count, then one entry per handle of every process.
struct HandleTableHead {
  ULONG_PTR count;
  ULONG_PTR reserved;
};
struct HandleTableEntry {
  PVOID object;
  ULONG_PTR processId;
  ULONG_PTR handle;
  ULONG access;
  USHORT creatorBackTraceIndex;
  USHORT objectType;
  ULONG attributes;
  ULONG reserved;
};
constexpr auto kExtendedHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(64);
constexpr NTSTATUS kLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);

// The handles of this process, from the system's table; nothing when the
// table cannot be read.
std::optional<std::vector<HANDLE>> ownHandles() {
  std::vector<ULONG_PTR> table(8192);
  NTSTATUS status;
  for (;;) {
    ULONG needed = 0;
    const auto bytes = static_cast<ULONG>(table.size() * sizeof(ULONG_PTR));
    status = ::NtQuerySystemInformation(kExtendedHandleInformation, table.data(), bytes, &needed);
    if (status != kLengthMismatch) break;
    table.resize(std::max<std::size_t>(table.size() * 2, needed / sizeof(ULONG_PTR) + 1024));
  }
  if (status != 0) return std::nullopt;
  HandleTableHead head;
  std::memcpy(&head, table.data(), sizeof head);
  if (head.count > (table.size() * sizeof(ULONG_PTR) - sizeof head) / sizeof(HandleTableEntry)) return std::nullopt;
  const ULONG_PTR self = ::GetCurrentProcessId();
  const auto* entries = reinterpret_cast<const unsigned char*>(table.data()) + sizeof head;
  std::vector<HANDLE> handles;
  for (ULONG_PTR i = 0; i < head.count; ++i) {
    HandleTableEntry entry;
    std::memcpy(&entry, entries + i * sizeof entry, sizeof entry);
    if (entry.processId == self) handles.push_back(reinterpret_cast<HANDLE>(entry.handle));
  }
  return handles;
}

// Whether a handle is a synchronisation object (an event, a semaphore, a
// mutex): the C runtime's locks make these on first use and keep them. A
// handle closed meanwhile counts as one (it is no longer open).
bool synchronisationObject(HANDLE handle) {
  ULONG_PTR buffer[256] = {};
  ULONG got = 0;
  if (::NtQueryObject(handle, ObjectTypeInformation, buffer, sizeof buffer, &got) != 0) return true;
  const auto* info = reinterpret_cast<const PUBLIC_OBJECT_TYPE_INFORMATION*>(buffer);
  const std::wstring type(info->TypeName.Buffer, info->TypeName.Length / sizeof(wchar_t));
  for (const wchar_t* kind : {L"Event", L"KeyedEvent", L"Semaphore", L"Mutant"}) {
    if (type == kind) return true;
  }
  return false;
}

}  // namespace

std::optional<std::size_t> openHandleCount() {
  const std::optional<std::vector<HANDLE>> handles = ownHandles();
  if (!handles) return std::nullopt;
  return static_cast<std::size_t>(
      std::count_if(handles->begin(), handles->end(), [](HANDLE h) { return !synchronisationObject(h); }));
}

std::optional<std::vector<OpenHandle>> openHandles() {
  const std::optional<std::vector<HANDLE>> own = ownHandles();
  if (!own) return std::nullopt;
  std::vector<OpenHandle> handles;
  for (HANDLE h : *own) {
    if (synchronisationObject(h)) continue;
    OpenHandle handle;
    handle.id = static_cast<std::uint64_t>(reinterpret_cast<ULONG_PTR>(h));
    // Only a file on a disk has a path; "\\?\" stands before it.
    if (::GetFileType(h) == FILE_TYPE_DISK) {
      std::vector<char> buffer(MAX_PATH);
      DWORD length = ::GetFinalPathNameByHandleA(h, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
      if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = ::GetFinalPathNameByHandleA(h, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
      }
      if (length > 0 && length < buffer.size()) {
        std::string path(buffer.data(), length);
        if (path.rfind("\\\\?\\", 0) == 0) path.erase(0, 4);
        handle.path = std::move(path);
      }
    }
    handles.push_back(std::move(handle));
  }
  return handles;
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

// Whether the user may write a file, as the system decides it: an open for
// writing that is made and closed at once (it changes nothing); and whether
// a rename may replace it.
#include <string>

#include "platform/filecalls.h"
#include "platform/win32/native.h"

namespace platform::systemcalls {

bool writeAllowed(const std::string& path) {
  const DWORD saved = ::GetLastError();
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  bool allowed = false;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      allowed = true;
    } else {
      const HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      allowed = h != INVALID_HANDLE_VALUE;
      if (allowed) ::CloseHandle(h);
    }
  }
  ::SetLastError(saved);
  return allowed;
}

// Windows has no sticky directories: a directory that lets the user create
// the temporary file lets the rename replace a file the user may write.
bool renameAllowed(const std::string&) { return true; }

}  // namespace platform::systemcalls

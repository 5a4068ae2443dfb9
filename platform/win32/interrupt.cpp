// The console's control handler removes the registered files (Ctrl+C,
// Ctrl+Break, the console closed, the user logging off or the system
// shutting down) and then lets the next handler end the program as it would
// have ended. Nothing runs when the process is killed outright; a client
// batch it started still ends then, with the job that the program held.
#include "platform/filelockcalls.h"
#include "platform/interruptcalls.h"
#include "platform/win32/native.h"

namespace platform::systemcalls {

namespace {

BOOL WINAPI removeRegisteredOnControl(DWORD) {
  removeRegisteredFiles();
  return FALSE;   // the next handler (the system's: end the process) runs
}

}  // namespace

void removeFileNow(const char* path) { ::DeleteFileA(path); }

// The control handler runs on a thread of its own, not inside a signal:
// the checked removal may allocate.
void removeHeldFileNow(const char* path, std::intptr_t held) {
  removeHeldFile(path, static_cast<NativeHandle>(held));
}

void installInterruptHandlers() { ::SetConsoleCtrlHandler(removeRegisteredOnControl, TRUE); }

}  // namespace platform::systemcalls

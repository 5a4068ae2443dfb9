// The console's control handler removes the registered files (Ctrl+C,
// Ctrl+Break, the console closed, the user logging off or the system
// shutting down) and then lets the next handler end the program as it would
// have ended; std::terminate removes them before the handler it replaced
// runs. Nothing runs when the process is killed outright.
#include "platform/interrupt.h"

#include <atomic>
#include <cstdlib>
#include <exception>

#include "platform/win32/native.h"

namespace platform {

namespace {

constexpr int kSlots = 16;
std::atomic<const char*> registered[kSlots];
std::terminate_handler previousTerminate = nullptr;

void removeRegisteredFiles() {
  for (auto& slot : registered) {
    const char* path = slot.load();
    if (path != nullptr) ::DeleteFileA(path);
  }
}

BOOL WINAPI removeRegisteredOnControl(DWORD) {
  removeRegisteredFiles();
  return FALSE;   // the next handler (the system's: end the process) runs
}

[[noreturn]] void removeRegisteredOnTerminate() {
  removeRegisteredFiles();
  if (previousTerminate != nullptr) previousTerminate();
  std::abort();
}

void installHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ::SetConsoleCtrlHandler(removeRegisteredOnControl, TRUE);
  previousTerminate = std::set_terminate(removeRegisteredOnTerminate);
}

}  // namespace

RemoveOnInterrupt::RemoveOnInterrupt(std::string path) : path_(std::move(path)) {
  installHandlers();
  for (int i = 0; i < kSlots; ++i) {
    const char* expected = nullptr;
    if (registered[i].compare_exchange_strong(expected, path_.c_str())) {
      slot_ = i;
      return;
    }
  }
}

RemoveOnInterrupt::~RemoveOnInterrupt() {
  if (slot_ >= 0) registered[slot_].store(nullptr);
}

}  // namespace platform

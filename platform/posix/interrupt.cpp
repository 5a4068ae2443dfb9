// The handler removes the registered files with unlink only (safe inside a
// signal handler) from paths stored before the signal can come, then
// restores the signal's default action and raises it again, so the program
// ends as the signal would have ended it. Every signal whose default action
// ends the program and that can be caught is handled (a signal the program
// was started with ignored stays ignored), and so is std::terminate, which
// removes the files before the handler it replaced runs. SIGKILL cannot be
// caught: nothing runs then.
#include "platform/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <exception>

namespace platform {

namespace {

constexpr int kSlots = 16;
std::atomic<const char*> registered[kSlots];
const int kSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                        SIGPIPE, SIGABRT, SIGXCPU, SIGXFSZ,   SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,    SIGTRAP,
                        SIGSYS,  SIGIO,   SIGPWR,  SIGSTKFLT};
std::terminate_handler previousTerminate = nullptr;

void removeRegisteredFiles() {
  for (auto& slot : registered) {
    const char* path = slot.load();
    if (path != nullptr) ::unlink(path);
  }
}

void removeRegistered(int sig) {
  removeRegisteredFiles();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

[[noreturn]] void removeRegisteredOnTerminate() {
  removeRegisteredFiles();
  if (previousTerminate != nullptr) previousTerminate();
  ::abort();
}

void installHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : kSignals) {
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = removeRegistered;
    sigemptyset(&action.sa_mask);
    for (int other : kSignals) sigaddset(&action.sa_mask, other);
    ::sigaction(sig, &action, nullptr);
  }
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

// The handler removes the registered files with unlink only (safe inside a
// signal handler) from paths stored before the signal can come, then
// restores the signal's default action and raises it again, so the program
// ends as the signal would have ended it.
#include "platform/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace platform {

namespace {

constexpr int kSlots = 16;
std::atomic<const char*> registered[kSlots];
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void removeRegistered(int sig) {
  for (auto& slot : registered) {
    const char* path = slot.load();
    if (path != nullptr) ::unlink(path);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void installHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : kSignals) {
    struct sigaction action {};
    action.sa_handler = removeRegistered;
    sigemptyset(&action.sa_mask);
    for (int other : kSignals) sigaddset(&action.sa_mask, other);
    ::sigaction(sig, &action, nullptr);
  }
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

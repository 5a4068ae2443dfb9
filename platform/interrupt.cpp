// The files registered for removal and the std::terminate handler, the same
// on every system; the system's own handlers are in posix/ and win32/.
#include "platform/interrupt.h"

#include <atomic>
#include <cstdlib>
#include <exception>

#include "platform/interruptcalls.h"

namespace platform {

namespace {

// Every file a run may have registered at once: its open outputs' temporaries,
// its batches and its lock file.
constexpr int kSlots = 64;
std::atomic<const char*> registered[kSlots];
// Started batches to end; 0 is a free slot.
std::atomic<std::intptr_t> batches[kSlots];
std::terminate_handler previousTerminate = nullptr;

[[noreturn]] void removeRegisteredOnTerminate() {
  removeRegisteredFiles();
  if (previousTerminate != nullptr) previousTerminate();
  std::abort();
}

void installHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  systemcalls::installInterruptHandlers();
  previousTerminate = std::set_terminate(removeRegisteredOnTerminate);
}

}  // namespace

void removeRegisteredFiles() {
  for (auto& slot : batches) {
    const std::intptr_t batch = slot.load();
    if (batch != 0) systemcalls::endBatchNow(batch);
  }
  for (auto& slot : registered) {
    const char* path = slot.load();
    if (path != nullptr) systemcalls::removeFileNow(path);
  }
}

void endOnInterrupt(std::intptr_t batch) {
  installHandlers();
  for (auto& slot : batches) {
    std::intptr_t expected = 0;
    if (slot.compare_exchange_strong(expected, batch)) return;
  }
}

void forgetOnInterrupt(std::intptr_t batch) {
  for (auto& slot : batches) {
    std::intptr_t expected = batch;
    if (slot.compare_exchange_strong(expected, 0)) return;
  }
}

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

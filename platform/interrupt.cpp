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
// The open file a registered path must still name to be removed (-1: any).
std::atomic<std::intptr_t> registeredHeld[kSlots];
// A slot taken whose path is not stored yet.
constexpr const char* kClaimed = "";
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
  for (int i = 0; i < kSlots; ++i) {
    const char* path = registered[i].load();
    if (path == nullptr || path == kClaimed) continue;
    const std::intptr_t held = registeredHeld[i].load();
    if (held == static_cast<std::intptr_t>(NativeHandle::none)) {
      systemcalls::removeFileNow(path);
    } else {
      systemcalls::removeHeldFileNow(path, held);
    }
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

RemoveOnInterrupt::RemoveOnInterrupt(std::string path, NativeHandle held) : path_(std::move(path)) {
  installHandlers();
  for (int i = 0; i < kSlots; ++i) {
    const char* expected = nullptr;
    // The slot is claimed first and its held file stored before its path:
    // a handler that sees the path sees its file too.
    if (registered[i].compare_exchange_strong(expected, kClaimed)) {
      registeredHeld[i].store(static_cast<std::intptr_t>(held));
      registered[i].store(path_.c_str());
      slot_ = i;
      return;
    }
  }
}

RemoveOnInterrupt::~RemoveOnInterrupt() {
  if (slot_ >= 0) registered[slot_].store(nullptr);
}

}  // namespace platform

// Injection of system-call failures for tests.
//
// Some failures cannot be provoked for real (a failed unmap, a size query
// that fails on an open file). Tests install a hook that the layer consults
// before each operation; the hook may make the operation fail with an error, or cut a read or write short. Programs never install one, so the
// hook is empty in every shipped binary.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

enum class SysOp {
  Open,
  Read,
  Write,
  Stat,
  Seek,
  Truncate,
  Close,
  Map,
  Flush,
  Unmap,
  DirectoryOpen,
  DirectoryRead,
  Move,
  Remove,
  ChangeDirectory,
  CurrentDirectory,
  MakeDirectory,
  Access,   // whether the user may write or replace a file; a file given another's permissions
  Start,   // a child process or a client batch; the path is the program's or the batch's
};

struct Fault {
  ErrorKind error = ErrorKind::none;   // any other: the operation fails with this error
  std::size_t maxBytes = 0;   // Read/Write only, when error is 0: at most this many bytes per call (0 = no limit)
  bool noProgress = false;    // Write only, when error is 0: the call stores nothing and reports no error
};

using FaultHook = std::function<Fault(SysOp op, const std::string& path)>;

// A neutral call of the layer that reaches the system, and the operation it
// consults the hook for before it does.
struct HookedCall {
  std::string_view name;
  SysOp op;
};

// Every such call, in one table. The disk-space query and the clocks are
// not in it: tests replace them whole through seams of their own (drive.h,
// clock.h).
std::span<const HookedCall> hookedCalls();

// Installs a hook (an empty function removes it). Returns the previous one.
FaultHook setFaultHook(FaultHook hook);

namespace detail {
// True while a hook is installed; the checks below cost a test of it and
// nothing more in every shipped binary, where the walks make millions.
inline bool faultHookInstalled = false;
Fault consultInstalledHook(SysOp op, const std::string& path);
bool injectedFailureFromHook(SysOp op, const std::string& path, std::size_t* limit, bool* stalled);
}  // namespace detail

// True while a test has a hook installed.
inline bool faultHookInstalled() { return detail::faultHookInstalled; }

// Used inside the layer before each operation: true when the hook makes op
// on path fail, with the hook's error recorded as the last error. Otherwise
// a read or write limit (0 for none) and a stalled write are handed back
// where the caller asks for them.
inline bool injectedFailure(SysOp op, const std::string& path, std::size_t* limit = nullptr,
                            bool* stalled = nullptr) {
  if (!detail::faultHookInstalled) {
    if (limit != nullptr) *limit = 0;
    if (stalled != nullptr) *stalled = false;
    return false;
  }
  return detail::injectedFailureFromHook(op, path, limit, stalled);
}

// Installs a hook for the lifetime of the object.
class ScopedFault {
 public:
  explicit ScopedFault(FaultHook hook) : previous_(setFaultHook(std::move(hook))) {}
  ~ScopedFault() { setFaultHook(std::move(previous_)); }
  ScopedFault(const ScopedFault&) = delete;
  ScopedFault& operator=(const ScopedFault&) = delete;

 private:
  FaultHook previous_;
};

}  // namespace platform

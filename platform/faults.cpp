#include "platform/faults.h"

#include <utility>

#include "platform/error.h"

namespace platform {

namespace {
FaultHook& hook() {
  static FaultHook installed;
  return installed;
}
}  // namespace

FaultHook setFaultHook(FaultHook h) {
  detail::faultHookInstalled = static_cast<bool>(h);
  return std::exchange(hook(), std::move(h));
}

namespace detail {

Fault consultInstalledHook(SysOp op, const std::string& path) {
  const FaultHook& h = hook();
  if (!h) return {};
  return h(op, path);
}

bool injectedFailureFromHook(SysOp op, const std::string& path, std::size_t* limit, bool* stalled) {
  const Fault f = consultInstalledHook(op, path);
  if (f.error != ErrorKind::none) {
    setLastError(f.error);
    return true;
  }
  if (limit != nullptr) *limit = f.maxBytes;
  if (stalled != nullptr) *stalled = f.noProgress;
  return false;
}

}  // namespace detail

}  // namespace platform

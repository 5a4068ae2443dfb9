#include "platform/faults.h"

#include <utility>

namespace platform {

namespace {
FaultHook& hook() {
  static FaultHook installed;
  return installed;
}
}  // namespace

FaultHook setFaultHook(FaultHook h) { return std::exchange(hook(), std::move(h)); }

Fault consultFault(SysOp op, const std::string& path) {
  const FaultHook& h = hook();
  if (!h) return {};
  return h(op, path);
}

}  // namespace platform

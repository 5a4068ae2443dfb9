// The meaning of a NativeHandle in the POSIX system-call files: a descriptor.
#pragma once

#include "platform/handle.h"

namespace platform {

inline int descriptorOf(NativeHandle handle) { return static_cast<int>(handle); }
inline NativeHandle handleOf(int descriptor) {
  return descriptor < 0 ? NativeHandle::none : static_cast<NativeHandle>(descriptor);
}

}  // namespace platform

// The meaning of a NativeHandle in the POSIX system-call files: a descriptor.
#pragma once

#include <sys/types.h>

#include "platform/file.h"
#include "platform/handle.h"

namespace platform {

inline int descriptorOf(NativeHandle handle) { return static_cast<int>(handle); }
inline NativeHandle handleOf(int descriptor) {
  return descriptor < 0 ? NativeHandle::none : static_cast<NativeHandle>(descriptor);
}

// The permission bits a file created under the access rule asks for (the
// process's file-creation mask may take some away).
inline mode_t creationPermissions(FileAccess access) { return access == FileAccess::OwnerOnly ? 0600 : 0666; }

}  // namespace platform

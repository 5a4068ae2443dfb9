// The mapping calls that each operating system's files of the layer implement
// (posix/, win32/). The neutral platform/mapping.cpp consults the fault hook
// before them; nothing outside platform/ includes this header.
#pragma once

#include <cstdint>

#include "platform/handle.h"
#include "platform/mapping.h"

namespace platform::systemcalls {

// Maps `size` bytes of an open file from offset 0, shared with the file;
// nothing with the error recorded. The flush starts the write-back of a view
// without waiting for the disk.
void* mapView(NativeHandle file, std::uint64_t size, MapAccess access);
bool flushView(void* view, std::uint64_t size);
bool unmapView(void* view, std::uint64_t size);

}  // namespace platform::systemcalls

// An object of the operating system that the layer holds open: a file, a
// socket, a listening socket. Only the system-call files of the layer give
// the number a meaning (on POSIX a descriptor, on Windows a HANDLE or SOCKET,
// whose invalid value is -1 too); everything else can only hold, move and
// compare it.
#pragma once

#include <cstdint>

namespace platform {

enum class NativeHandle : std::intptr_t { none = -1 };

}  // namespace platform

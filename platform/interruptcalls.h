// The calls behind RemoveOnInterrupt that each operating system's files of
// the layer implement (posix/, win32/). The neutral platform/interrupt.cpp
// keeps the registered files and the std::terminate handler; nothing
// outside platform/ includes this header.
#pragma once

#include <cstdint>

namespace platform {

// Removes every registered file; safe where only system calls are (inside
// a signal handler). The client batches registered with endOnInterrupt are
// ended first.
void removeRegisteredFiles();

// A started client batch (its process group on POSIX, its job on Windows)
// that is ended when the program is stopped, while it is registered: a
// stopped program leaves no batch running on in its directory.
void endOnInterrupt(std::intptr_t batch);
void forgetOnInterrupt(std::intptr_t batch);

namespace systemcalls {

// Removes one file by its path with a single system call.
void removeFileNow(const char* path);
// Removes path only while it still names the file open as `held`, with
// calls that are safe inside a signal handler.
void removeHeldFileNow(const char* path, std::intptr_t held);

// Ends a registered batch with system calls only (batch.cpp of each system).
void endBatchNow(std::intptr_t batch);

// Installs the system's handlers of the ways a program is stopped; each
// removes the registered files, then lets the program end as it would have.
void installInterruptHandlers();

}  // namespace systemcalls

}  // namespace platform

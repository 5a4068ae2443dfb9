// The calls behind RemoveOnInterrupt that each operating system's files of
// the layer implement (posix/, win32/). The neutral platform/interrupt.cpp
// keeps the registered files and the std::terminate handler; nothing
// outside platform/ includes this header.
#pragma once

namespace platform {

// Removes every registered file; safe where only system calls are (inside
// a signal handler).
void removeRegisteredFiles();

namespace systemcalls {

// Removes one file by its path with a single system call.
void removeFileNow(const char* path);

// Installs the system's handlers of the ways a program is stopped; each
// removes the registered files, then lets the program end as it would have.
void installInterruptHandlers();

}  // namespace systemcalls

}  // namespace platform

// The lock calls that each operating system's files of the layer implement
// (posix/, win32/). The neutral platform/filelock.cpp consults the fault hook
// before them; nothing outside platform/ includes this header.
#pragma once

#include "platform/file.h"
#include "platform/filelock.h"
#include "platform/handle.h"

namespace platform::systemcalls {

// Opens path (created, empty, with the access rule when it is missing) and
// takes an exclusive lock on it without waiting, as FileLock::tryAcquire
// describes. The locked handle, or none with result HeldElsewhere or Failed;
// `created` tells whether the held file was made by this call.
NativeHandle lockFile(const std::string& path, FileAccess access, FileLock::Result& result, bool& created);
// Removes path only while it still names the held file (links not
// followed); a name that names anything else, or nothing, is left alone
// and counts as done.
bool removeHeldFile(const std::string& path, NativeHandle held);
// A second handle of the same open file (its lock, position and access
// shared); none with the error recorded.
NativeHandle duplicateHandle(NativeHandle handle);

}  // namespace platform::systemcalls

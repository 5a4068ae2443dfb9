// The directory listing that each operating system's files of the layer
// implement (posix/, win32/). The neutral platform/dirsearch.cpp sorts the
// entries and consults the fault hook before it; nothing outside platform/
// includes this header.
#pragma once

#include <string>
#include <vector>

#include "platform/dirsearch.h"

namespace platform::systemcalls {

// Every entry of a directory but "." and "..", classified without following
// symbolic links, in the order the system lists them. False with the error
// recorded when the directory cannot be listed or its listing breaks off.
bool listDirectory(const std::string& directory, std::vector<DirectoryEntry>& entries);

}  // namespace platform::systemcalls

// The disk-space query that each operating system's files of the layer
// implement (posix/, win32/). The neutral platform/drive.cpp puts the
// replaceable query of the tests around it; nothing outside platform/ includes
// this header.
#pragma once

#include <string>

#include "platform/drive.h"

namespace platform::systemcalls {

// Free space of the file system that holds path. False with the error
// recorded.
bool diskSpace(const std::string& path, DiskSpace& out);

}  // namespace platform::systemcalls

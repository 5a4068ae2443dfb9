// The calls that each operating system's files of the layer implement
// (posix/, win32/), in the layer's own terms. The neutral files of the layer
// put the seams, the fault hook, sorting and texts around them; nothing
// outside platform/ includes this header.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dirsearch.h"
#include "platform/drive.h"
#include "platform/file.h"
#include "platform/process.h"

namespace platform::systemcalls {

// The system's clock, its local-time conversion, a monotonic millisecond
// count that never goes back, and a sleep.
std::time_t now();
LocalTime localTime(std::time_t t);
std::uint64_t monotonicMilliseconds();
void sleepMilliseconds(std::uint32_t ms);

// Every entry of a directory but "." and "..", classified without following
// symbolic links, in the order the system lists them. False with the error
// recorded when the directory cannot be listed or its listing breaks off.
bool listDirectory(const std::string& directory, std::vector<DirectoryEntry>& entries);

// Free space of the file system that holds path. False with the error
// recorded.
bool diskSpace(const std::string& path, DiskSpace& out);

// Whether anything, of any kind, exists at path (links not followed). No
// error is recorded.
bool pathExists(const std::string& path);

// Whether the user may open the existing file at path for writing (links
// followed). No error is recorded.
bool writeAllowed(const std::string& path);

// Status of path, links not followed; nothing, with the error recorded, when
// it cannot be had.
std::optional<FileInfo> pathStatus(const std::string& path);

// Renames a file in one step, replacing an existing target; and the same
// never replacing one (error exists; across file systems crossDevice). False
// with the error recorded.
bool renameReplacing(const std::string& from, const std::string& to);
bool renameNoReplace(const std::string& from, const std::string& to);

// The process's own environment settings, NAME=VALUE each.
std::vector<std::string> inheritedEnvironment();

// Starts program with the argument list (its first entry the program's
// path) and the environment (NAME=VALUE each) in workingDirectory, standard
// input from the null device and standard output and error into outPath and
// errPath (created or emptied), and waits for its end.
ChildRun startAndWait(const std::string& program, std::vector<std::string> args, std::vector<std::string> environment,
                      const std::string& workingDirectory, const std::string& outPath, const std::string& errPath);

}  // namespace platform::systemcalls

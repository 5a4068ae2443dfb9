// The calls that each operating system's files of the layer implement
// (posix/, win32/), in the layer's own terms. The neutral files of the layer
// put the seams, the fault hook, sorting and texts around them; nothing
// outside platform/ includes this header.
#pragma once

#include <cstdint>
#include <ctime>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/dirsearch.h"
#include "platform/drive.h"
#include "platform/file.h"
#include "platform/filelock.h"
#include "platform/handle.h"
#include "platform/mapping.h"
#include "platform/process.h"

namespace platform::systemcalls {

// The system's clock, its local-time conversion, a monotonic millisecond
// count that never goes back, and a sleep.
std::time_t now();
LocalTime localTime(std::time_t t);
std::uint64_t monotonicMilliseconds();
void sleepMilliseconds(std::uint32_t ms);
// The processor seconds of the ended children waited for, or nothing.
std::optional<double> waitedChildrenProcessorSeconds();

// Every entry of a directory but "." and "..", classified without following
// symbolic links, in the order the system lists them. False with the error
// recorded when the directory cannot be listed or its listing breaks off.
bool listDirectory(const std::string& directory, std::vector<DirectoryEntry>& entries);

// Free space of the file system that holds path. False with the error
// recorded.
bool diskSpace(const std::string& path, DiskSpace& out);

// Files. Every call is one operation of the system; a failure records the
// error, and a handle that is none was not opened.
//
// Opens path as File::open does, with its refusals (a directory; a pipe or
// socket under an output's name; for a database file anything not regular)
// and the emptying of an output that holds anything. `info` gets the status
// read from the new handle (nothing when that query failed).
NativeHandle openFile(const std::string& path, OpenMode mode, FileAccess access, std::optional<FileInfo>& info);
// The same with File::openRegular's rules: a link or anything not regular
// is refused as access denied, never read.
NativeHandle openPlainFile(const std::string& path, OpenMode mode, std::optional<FileInfo>& info);
// Opens an existing file for reading as File::openUnshared does.
NativeHandle openUnshared(const std::string& path, std::optional<FileInfo>& info);
// Opens the file `name` of a held directory as openFile opens a path.
NativeHandle openFileIn(NativeHandle directory, std::string_view name, OpenMode mode, std::optional<FileInfo>& info);
// Opens the entry `name` of a held directory for reading, without waiting
// for a writer and without any check.
NativeHandle openEntryToRead(NativeHandle directory, std::string_view name);

// One read or write of the system (it may do fewer bytes than asked; a read
// of 0 bytes is the end of the file). The bytes done, or -1.
std::int64_t readSome(NativeHandle file, void* buffer, std::size_t n);
std::int64_t readSomeAt(NativeHandle file, std::uint64_t offset, void* buffer, std::size_t n);
std::int64_t writeSome(NativeHandle file, const void* data, std::size_t n);
std::int64_t writeSomeAt(NativeHandle file, std::uint64_t offset, const void* data, std::size_t n);

bool flushToDisk(NativeHandle file);
bool seek(NativeHandle file, std::uint64_t offset);
std::optional<std::uint64_t> position(NativeHandle file);
std::optional<FileInfo> handleStatus(NativeHandle file);
bool truncate(NativeHandle file, std::uint64_t size);
// Gives an open file the permissions and group of the regular file at
// `replaced`, as File::takeAccessOf describes.
bool takeAccessOf(NativeHandle file, const std::string& replaced, FileAccess access);
// Closes a file, a held directory or a lock's file.
bool closeHandle(NativeHandle handle);

// Holds a directory as a place to open and query its entries from.
NativeHandle holdDirectory(const std::string& path);
// Status of the entry `name` of a held directory, links not followed.
std::optional<FileInfo> entryStatus(NativeHandle directory, std::string_view name);

// Maps `size` bytes of an open file from offset 0, shared with the file;
// nothing with the error recorded. The flush starts the write-back of a view
// without waiting for the disk.
void* mapView(NativeHandle file, std::uint64_t size, MapAccess access);
bool flushView(void* view, std::uint64_t size);
bool unmapView(void* view, std::uint64_t size);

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

// Whether anything, of any kind, exists at path (links not followed). No
// error is recorded.
bool pathExists(const std::string& path);

// Whether the user may open the existing file at path for writing (links
// followed). No error is recorded.
bool writeAllowed(const std::string& path);
// Whether a rename by the user may replace or remove the entry at path: its
// directory may be written and, where the directory has the sticky bit, the
// entry or the directory is the user's (or the user is root). True when
// nothing is there. No error is recorded.
bool renameAllowed(const std::string& path);

// Status of path, links not followed; nothing, with the error recorded, when
// it cannot be had.
std::optional<FileInfo> pathStatus(const std::string& path);

// Status of path, symbolic links followed; nothing, with no error recorded,
// when it cannot be had.
std::optional<FileInfo> followedPathStatus(const std::string& path);

bool removeFile(const std::string& path);
bool makeDirectory(const std::string& path);
std::optional<std::string> currentDirectory();
bool changeDirectory(const std::string& path);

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

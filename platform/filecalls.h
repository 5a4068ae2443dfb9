// The file calls that each operating system's files of the layer implement
// (posix/, win32/), in the layer's own terms. The neutral platform/file.cpp
// consults the fault hook before them and puts the texts around them; nothing
// outside platform/ includes this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/handle.h"

namespace platform::systemcalls {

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

}  // namespace platform::systemcalls

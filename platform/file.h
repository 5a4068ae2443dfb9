// Files by descriptor, and the path rules of database files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/handle.h"
#include "platform/path.h"

namespace platform {

class Directory;

enum class OpenMode {
  ReadBinary,                  // existing file, read only
  ReadWriteBinary,             // existing file, read and write
  WriteCreateTruncateBinary,   // created or emptied, bytes written as given
  WriteCreateTruncateText,     // created or emptied, each "\n" written as "\r\n"
  AppendText,                  // created or appended to, each "\n" written as "\r\n"
  CreateNewBinary,             // created, bytes written as given; a name that exists is refused
                               // (error exists), whatever is there
  ReadDatabaseFile,            // existing regular file, read only: opened without waiting (a pipe
                               // or device never holds the open up) and refused, with the error
                               // notRegularFile, when it is anything but a regular file
};

// Who may use a file that an open creates (the process's file-creation mask
// may take rights away, never add them). An existing file keeps its own.
enum class FileAccess {
  ReadableByEveryone,   // every user may read it: reports, batches, lists, logs
  OwnerOnly,            // only its owner may read or write it: working files, a file that holds a secret
};

// What the system tells of a file.
struct FileInfo {
  bool isDirectory = false;
  bool isSymlink = false;      // only from an lstat-style query of a path
  bool isRegular = false;      // a plain file (not a directory, link, FIFO or device)
  bool readableByAll = false;  // its permissions let every user read it
  bool ownedByRunningUser = true;  // the running user owns it (Windows: always)
  std::uint64_t size = 0;
  std::time_t lastWrite = 0;
  std::time_t lastAccess = 0;
  std::time_t created = 0;     // the status-change time where no creation time is kept
  std::uint64_t linkCount = 0;
  std::uint64_t fileIndex = 0; // inode
  std::uint64_t volume = 0;    // device
};

// One open file. Move-only; the destructor closes it. A closed File holds no
// handle at all.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens path in the given mode; a file it creates gets the access rule. A
  // directory is refused with accessDenied, as on Windows. On failure the
  // returned File is closed and lastError() holds the reason.
  static File open(const std::string& path, OpenMode mode, FileAccess access = FileAccess::ReadableByEveryone);
  // Opens an existing database file that must be a plain file, for reading
  // (ReadBinary) or reading and writing (ReadWriteBinary), or a working file
  // (WriteCreateTruncateBinary: created, its owner's only, or emptied). A
  // symbolic link, directory, FIFO or device is refused with accessDenied and
  // never read nor written: the file is opened without waiting for a writer,
  // checked, then used.
  static File openRegular(const std::string& path, OpenMode mode);
  // Opens an existing file for reading and holds it so that no other opener
  // may read, write or remove it while it stays open, as Windows lets a
  // program hold a file. POSIX has no such hold: there it is an open for
  // reading like any other.
  static File openUnshared(const std::string& path);

  // Closes this file and opens the file `name` of a held directory in its
  // place, as Directory::openFile does; the object's memory is reused, so a
  // reader that opens many files one after the other allocates nothing for
  // them. False, with lastError(), when it cannot be opened.
  bool reopenIn(const Directory& directory, std::string_view name, OpenMode mode, const std::string& fullPath);

  bool isOpen() const { return handle_ != NativeHandle::none; }
  const std::string& path() const { return path_; }

  // Reads up to n bytes, looping over short reads until n bytes or the end of
  // the file. Returns the bytes read, or -1 on failure.
  std::int64_t read(void* buffer, std::size_t n) { return readAll(buffer, n, std::nullopt); }
  // The same at an absolute offset, leaving the file position alone.
  std::int64_t readAt(std::uint64_t offset, void* buffer, std::size_t n) { return readAll(buffer, n, offset); }
  // At most n bytes at an absolute offset with a single read of the system
  // (so fewer than n at the end of the file costs no second read to find
  // it). Returns the bytes read, or -1 on failure.
  std::int64_t readSomeAt(std::uint64_t offset, void* buffer, std::size_t n);

  // Writes all n bytes (text modes turn "\n" into "\r\n"), looping until
  // every byte is stored. A failing write, or one that makes no progress, is
  // a failure: false, with lastError() set (a write that stores nothing
  // records ENOSPC).
  bool write(const void* buffer, std::size_t n);
  bool write(std::string_view text) { return write(text.data(), text.size()); }
  // Writes the bytes as they are, in a text mode too: for text whose line
  // ends the caller has already made "\r\n".
  bool writeAsIs(std::string_view bytes) { return writeBytes(bytes.data(), bytes.size()); }
  // Writes all n bytes at an absolute offset, leaving the file position
  // alone (binary files only).
  bool writeAt(std::uint64_t offset, const void* buffer, std::size_t n);
  // The bytes that the last write stored, also when it failed part way.
  std::size_t storedByLastWrite() const { return stored_; }
  // Makes what was written to the file durable on its device.
  bool flushToDisk();

  bool seek(std::uint64_t offset);
  // For a reader that keeps its own position and reads at offsets: the seek
  // of that position. It asks the system nothing, but a test's fault hook
  // may refuse it as it refuses any seek.
  bool seekOwnPosition() const;
  std::optional<std::uint64_t> position();
  std::optional<std::uint64_t> size();
  std::optional<FileInfo> info();
  // The status that open() read from the new descriptor (to refuse a
  // directory), or nothing when that query failed: a caller that needs the
  // status right after opening saves a second query.
  const std::optional<FileInfo>& openInfo() const { return openInfo_; }
  bool truncate(std::uint64_t size);
  // For a file written aside to replace the one at `replaced`: gives it that
  // file's permissions, and its group where the user may set it (where not,
  // the group gets no right the new file's own group did not have), never
  // more than the access rule allows (an owner-only file stays owner-only).
  // Nothing changes when no regular file is there (links are not followed).
  // On Windows files keep their directory's permissions: nothing is done.
  bool takeAccessOf(const std::string& replaced, FileAccess access);

  // Closes the file. Closing a closed File does nothing and succeeds.
  bool close();

 private:
  std::int64_t readAll(void* buffer, std::size_t n, std::optional<std::uint64_t> at);
  // Writes all n bytes as they are (the system's part of write()), at the
  // file position or, with `at`, from that offset on.
  bool writeBytes(const char* data, std::size_t n, std::optional<std::uint64_t> at = std::nullopt);
  // Makes this (closed) File of a handle just opened in `mode`; false when
  // the open failed (handle none).
  bool took(NativeHandle handle, OpenMode mode, const std::string& path);

  friend class MappedFile;   // maps the open file
  friend class Directory;    // opens files relative to a held directory
  friend class FileLock;     // opens the held lock file once more
  NativeHandle handle_ = NativeHandle::none;
  bool text_ = false;
  std::string path_;
  std::optional<FileInfo> openInfo_;
  std::size_t stored_ = 0;   // bytes stored by the last write
};

// The physical-name rule: database paths use lower case, whatever case the
// user typed or a record holds.
std::string lowerCase(std::string_view text);
std::string upperCase(std::string_view text);
// One character: an ASCII letter in the other case, anything else as it is.
char lowerCase(char c);
char upperCase(char c);

// A fixed database file name (names.dat, um.dat, data, ...) inside a
// directory: the exact name when it exists, else the first entry whose name
// matches without regard to case, else the exact name (so that the caller's
// open fails with the right error).
std::string databaseFilePath(std::string_view directory, std::string_view name);

// Status of a path; symbolic links are not followed.
std::optional<FileInfo> pathInfo(const std::string& path);
bool isDirectory(const std::string& path);
bool fileExists(const std::string& path);   // exists and is not a directory

bool removeFile(const std::string& path);
bool makeDirectory(const std::string& path);

// Renames a file within one file system in one step, replacing an existing
// target (a reader sees either the old file or the new one, never a part).
bool replaceFile(const std::string& from, const std::string& to);

// Moves a file within one file system, never replacing an existing target
// (error exists). Across file systems the move fails (error crossDevice).
bool moveFileNoReplace(const std::string& from, const std::string& to);

std::optional<std::string> currentDirectory();
// A relative path fixed against the current directory (an absolute one as
// it is; the path as given when the current directory cannot be read), so
// that it names the same file wherever the program or a process it starts
// stands later.
std::string pathFromCurrentDirectory(const std::string& path);
bool changeDirectory(const std::string& path);

}  // namespace platform

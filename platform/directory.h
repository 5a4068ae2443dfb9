// A directory held open, so that the files in it are opened and queried by
// their names alone: the system then does not walk the whole path from the
// root for every file, which is most of the cost of opening many small files
// in a few directories.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/handle.h"

namespace platform {

class Directory {
 public:
  Directory() = default;
  ~Directory();
  Directory(Directory&& other) noexcept;
  Directory& operator=(Directory&& other) noexcept;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  // Holds the directory at path. A directory that cannot be held is no
  // failure here: every open and query in it then fails with the reason the
  // directory could not be held (a missing directory: its files are missing).
  static Directory open(const std::string& path);

  const std::string& path() const { return path_; }

  // Opens the file `name` of the directory as File::open opens a path, with
  // the same refusals. `fullPath` is the file's path as messages show it
  // (File::path() and the fault hook get it).
  File openFile(std::string_view name, OpenMode mode, const std::string& fullPath) const;

  // Status of the entry `name`; symbolic links are not followed (as
  // pathInfo). `fullPath` as for openFile.
  std::optional<FileInfo> entryInfo(std::string_view name, const std::string& fullPath) const;

  // For a caller that reads only the start of a great many small files and
  // has a general path for anything out of the ordinary. Neither forms a
  // full path nor promises the reason of a failure. The fault hook is
  // consulted as for openFile and entryInfo (Open, Stat, Read and Close; the
  // status query Stat), with the entry's path joined to the directory's,
  // formed only while a hook is installed.
  //
  // The first bytes of the regular file `name` (as many as `buffer` holds,
  // fewer when the file is shorter) and its size: one open for reading, one
  // status query, one read and the close. Nothing when a step fails or the
  // entry is not a regular file.
  struct FileStart {
    std::size_t bytesRead = 0;
    std::uint64_t size = 0;
  };
  std::optional<FileStart> readStart(std::string_view name, std::span<unsigned char> buffer) const;
  // entryInfo without the full path.
  std::optional<FileInfo> entryStatus(std::string_view name) const;

 private:
  friend class File;
  void close();
  NativeHandle handle_ = NativeHandle::none;
  int openError_ = 0;   // why the directory could not be held
  std::string path_;
};

}  // namespace platform

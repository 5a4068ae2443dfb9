// Directory search: the entries of one directory, one at a time.
//
// The entries are read whole when the search opens and handed out in the
// order of their upper-cased names, so every run sees the same order.
// Entries are classified without following symbolic links: a link is an
// entry of its own kind with size 0. "." and ".." are not entries.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace platform {

enum class EntryKind { File, Directory, Symlink, Other };

struct DirectoryEntry {
  std::string name;
  EntryKind kind = EntryKind::File;
  std::uint64_t size = 0;       // 0 for all but files
  std::time_t lastWrite = 0;
};

class DirectorySearch {
 public:
  DirectorySearch() = default;
  DirectorySearch(DirectorySearch&&) noexcept = default;
  DirectorySearch& operator=(DirectorySearch&&) noexcept = default;
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;

  // Opens the search of a directory. On failure (the directory cannot be
  // opened, or its listing breaks off) the search is closed and lastError()
  // holds the reason.
  static DirectorySearch open(const std::string& directory);

  bool isOpen() const { return open_; }
  // The next entry; false at the end (or when the search is closed).
  bool next(DirectoryEntry& entry);
  void close();

 private:
  bool open_ = false;
  std::vector<DirectoryEntry> entries_;
  std::size_t position_ = 0;
};

}  // namespace platform

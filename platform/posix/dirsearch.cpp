#include "platform/dirsearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/error.h"
#include "platform/faults.h"
#include "platform/file.h"

namespace platform {

DirectorySearch DirectorySearch::open(const std::string& directory) {
  DirectorySearch search;
  Fault f = consultFault(SysOp::DirectoryOpen, directory);
  if (f.error != 0) {
    setLastError(f.error);
    return search;
  }
  DIR* d = ::opendir(directory.empty() ? "." : directory.c_str());
  if (d == nullptr) {
    setLastError(errno);
    return search;
  }
  int dfd = ::dirfd(d);
  for (;;) {
    errno = 0;
    dirent* e = ::readdir(d);
    if (e == nullptr && errno != 0) {
      // A listing that breaks off is a failed search, never a shorter one.
      setLastError(errno);
      ::closedir(d);
      return DirectorySearch();
    }
    if (e == nullptr) break;
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    DirectoryEntry entry;
    entry.name = name;
    struct stat st;
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(st.st_mode)) entry.kind = EntryKind::Symlink;
      else if (S_ISDIR(st.st_mode)) entry.kind = EntryKind::Directory;
      else if (S_ISREG(st.st_mode)) entry.kind = EntryKind::File;
      else entry.kind = EntryKind::Other;
      if (entry.kind == EntryKind::File) entry.size = static_cast<std::uint64_t>(st.st_size);
      entry.lastWrite = st.st_mtime;
    } else {
      entry.kind = EntryKind::Other;   // vanished meanwhile: no size
    }
    search.entries_.push_back(std::move(entry));
  }
  ::closedir(d);
  std::stable_sort(search.entries_.begin(), search.entries_.end(),
                   [](const DirectoryEntry& a, const DirectoryEntry& b) {
                     std::string ua = upperCase(a.name), ub = upperCase(b.name);
                     return ua != ub ? ua < ub : a.name < b.name;
                   });
  search.open_ = true;
  return search;
}

bool DirectorySearch::next(DirectoryEntry& entry) {
  if (!open_ || position_ >= entries_.size()) return false;
  Fault f = consultFault(SysOp::DirectoryRead, entries_[position_].name);
  if (f.error != 0) {
    setLastError(f.error);
    return false;
  }
  entry = entries_[position_++];
  return true;
}

void DirectorySearch::close() {
  open_ = false;
  entries_.clear();
  position_ = 0;
}

}  // namespace platform

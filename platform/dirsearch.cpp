// The directory search: the system's listing, sorted by upper-cased name so
// that every run sees the same order, handed out one entry at a time.
#include "platform/dirsearch.h"

#include <algorithm>
#include <utility>

#include "platform/dirsearchcalls.h"
#include "platform/faults.h"
#include "platform/file.h"

namespace platform {

DirectorySearch DirectorySearch::open(const std::string& directory) {
  DirectorySearch search;
  if (injectedFailure(SysOp::DirectoryOpen, directory)) return search;
  // A listing that breaks off is a failed search, never a shorter one.
  if (!systemcalls::listDirectory(directory.empty() ? "." : directory, search.entries_)) return DirectorySearch();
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
  if (injectedFailure(SysOp::DirectoryRead, entries_[position_].name)) return false;
  entry = entries_[position_++];
  return true;
}

void DirectorySearch::close() {
  open_ = false;
  entries_.clear();
  position_ = 0;
}

}  // namespace platform

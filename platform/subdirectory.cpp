/*
 * Filters a directory listing down to subdirectories without a leading dot; one function opens the
 * search, the other advances it.
 */
#include "platform/subdirectory.h"

namespace platform {

bool isSubdirectoryEntry(const DirectoryEntry& findData) {
  return findData.kind == EntryKind::Directory && !findData.name.empty() && findData.name[0] != '.';
}

DirectorySearch findFirstSubdirectory(const std::string& directory, DirectoryEntry& findData) {
  DirectorySearch search = DirectorySearch::open(directory);
  if (!search.isOpen()) return search;
  // findNextSubdirectory reads before it tests, so the entry just read is tested here or it would
  // be skipped.
  if (search.next(findData) && (isSubdirectoryEntry(findData) || findNextSubdirectory(search, findData)))
    return search;
  // An exhausted search is still open; closing it lets isOpen() tell callers nothing was found.
  search.close();
  return search;
}

bool findNextSubdirectory(DirectorySearch& search, DirectoryEntry& findData) {
  while (search.next(findData)) {
    if (isSubdirectoryEntry(findData)) return true;
  }
  return false;
}

}  // namespace platform

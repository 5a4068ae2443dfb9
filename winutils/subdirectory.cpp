/*
 * Steps through a directory search and stops only at directories whose name is not empty and does
 * not begin with a dot, which also keeps "." and ".." out. One function opens the search, the
 * other carries on from where it stopped.
 */
#include "winutils/subdirectory.h"

namespace winutils {

bool isSubdirectoryEntry(const platform::DirectoryEntry& findData) {
  return findData.kind == platform::EntryKind::Directory && !findData.name.empty() && findData.name[0] != '.';
}

platform::DirectorySearch findFirstSubdirectory(const std::string& directory, platform::DirectoryEntry& findData) {
  platform::DirectorySearch search = platform::DirectorySearch::open(directory);
  if (!search.isOpen()) return search;
  if (search.next(findData) && (isSubdirectoryEntry(findData) || findNextSubdirectory(search, findData)))
    return search;
  // With no match the caller gets a closed search, as it does when the directory could not be
  // opened.
  search.close();
  return search;
}

bool findNextSubdirectory(platform::DirectorySearch& search, platform::DirectoryEntry& findData) {
  while (search.next(findData)) {
    if (isSubdirectoryEntry(findData)) return true;
  }
  return false;
}

}  // namespace winutils

// The subdirectory search: walks the entries of one directory and stops only
// on subdirectories whose names do not begin with ".".
//
// The search itself is a DirectorySearch; a search that is not open stands
// for "no search" (nothing found, or the directory could not be listed). The position of the search lives in the search object, never in
// the entry record, so callers may hand the same record to a nested search
// between calls.
#pragma once

#include <string>

#include "platform/dirsearch.h"

namespace platform {

// True for a directory entry whose name does not begin with ".". Files are
// never subdirectory entries; a symbolic link is not followed, so a link to
// a directory is not one either.
bool isSubdirectoryEntry(const DirectoryEntry& findData);

// Opens a search of the directory ("." for the current one) and positions it
// on the first subdirectory entry, which findData then describes. Returns a
// search that is not open when the directory cannot be listed or holds no
// subdirectory entry; nothing stays open then.
DirectorySearch findFirstSubdirectory(const std::string& directory, DirectoryEntry& findData);

// Moves the search to the next subdirectory entry. False when there is none
// (or the system fails); the search stays open either way.
bool findNextSubdirectory(DirectorySearch& search, DirectoryEntry& findData);

}  // namespace platform

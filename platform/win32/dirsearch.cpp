// Listing a directory on Windows: FindFirstFileExA and FindNextFileA.
#include "platform/dirsearchcalls.h"
#include "platform/error.h"
#include "platform/win32/native.h"

namespace platform::systemcalls {

namespace {

// Reads a directory's entries into the caller's list, one record for each name but "." and "..".
// listDirectory starts the search and walks it, kindOf sorts each record into a kind, and Search
// owns the handle, so that it is closed on failure too. Starting the search already fills the
// first record, so the loop handles a record before it asks for the next.
EntryKind kindOf(const WIN32_FIND_DATAA& found) {
  const DWORD attributes = found.dwFileAttributes;
  // The reserved field holds a reparse tag only under this attribute. The test comes first because
  // a link to a directory has the directory attribute too; a reparse point with another tag counts
  // as what its attributes say.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT))
    return EntryKind::Symlink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::Directory;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::Other;
  return EntryKind::File;
}

// The search handle, closed on every way out.
struct Search {
  HANDLE handle = INVALID_HANDLE_VALUE;
  ~Search() {
    if (handle != INVALID_HANDLE_VALUE) ::FindClose(handle);
  }
};

}  // namespace

bool listDirectory(const std::string& directory, std::vector<DirectoryEntry>& entries) {
  const std::string pattern = joinPath(directory, "*");
  WIN32_FIND_DATAA found;
  Search search;
  search.handle = ::FindFirstFileExA(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search.handle == INVALID_HANDLE_VALUE) {
    // Taken before the attribute query, which may overwrite it.
    const DWORD e = ::GetLastError();
    // A directory without even "." (a drive's root) has no entries.
    const DWORD attributes = ::GetFileAttributesA(directory.c_str());
    if (e == ERROR_FILE_NOT_FOUND && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return true;
    setLastError(static_cast<int>(e));
    return false;
  }
  for (;;) {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") {
      DirectoryEntry entry;
      entry.name = name;
      entry.kind = kindOf(found);
      if (entry.kind == EntryKind::File) entry.size = joined(found.nFileSizeHigh, found.nFileSizeLow);
      entry.lastWrite = timeOf(found.ftLastWriteTime);
      entries.push_back(std::move(entry));
    }
    // False means the end or a failure, which only the error number tells apart; after a failure
    // the entries read so far stay in the list.
    if (!::FindNextFileA(search.handle, &found)) {
      const DWORD e = ::GetLastError();
      if (e == ERROR_NO_MORE_FILES) return true;
      setLastError(static_cast<int>(e));
      return false;
    }
  }
}

}  // namespace platform::systemcalls

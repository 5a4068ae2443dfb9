/*
 * Appends a directory's entries to the caller's vector, in the order the system gives them, each
 * with its kind and last write time. A read that fails midway returns false and leaves the entries
 * gathered so far in the vector.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/dirsearchcalls.h"
#include "platform/error.h"
#include "platform/posix/native.h"

namespace platform::systemcalls {

bool listDirectory(const std::string& directory, std::vector<DirectoryEntry>& entries) {
  DIR* d = ::opendir(directory.c_str());
  if (d == nullptr) {
    setLastError(errno);
    return false;
  }
  const int dfd = ::dirfd(d);
  for (;;) {
    // A null from readdir means either the end or an error, and only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
    dirent* e = ::readdir(d);
    if (e == nullptr && errno != 0) {
      // Recorded before closedir, which may change errno.
      setLastError(errno);
      ::closedir(d);
      return false;
    }
    if (e == nullptr) break;
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    DirectoryEntry entry;
    entry.name = std::move(name);
    struct stat st;
    // Looked up from the open directory, so a rename of its path meanwhile does no harm.
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      const FileInfo info = fileInfoOf(st);
      if (info.isSymlink) entry.kind = EntryKind::Symlink;
      else if (info.isDirectory) entry.kind = EntryKind::Directory;
      else if (info.isRegular) entry.kind = EntryKind::File;
      else entry.kind = EntryKind::Other;
      if (entry.kind == EntryKind::File) entry.size = info.size;
      entry.lastWrite = info.lastWrite;
    } else {
      entry.kind = EntryKind::Other;   // vanished meanwhile: no size
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(d);
  return true;
}

}  // namespace platform::systemcalls

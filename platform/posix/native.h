// What the POSIX system-call files share: a NativeHandle is a descriptor,
// a file's status becomes a FileInfo one way, and the access rule of a
// created file one set of permission bits.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>

#include "platform/file.h"
#include "platform/handle.h"

namespace platform {

inline int descriptorOf(NativeHandle handle) { return static_cast<int>(handle); }
inline NativeHandle handleOf(int descriptor) {
  return descriptor < 0 ? NativeHandle::none : static_cast<NativeHandle>(descriptor);
}

// What the system tells of a file, from its status.
// Fills `info` from a status; a caller filling the FileInfo it hands back
// fills it where it stands, with no copy.
inline void fillFileInfo(FileInfo& info, const struct stat& st) {
  info.isDirectory = S_ISDIR(st.st_mode);
  info.isSymlink = S_ISLNK(st.st_mode);
  info.isRegular = S_ISREG(st.st_mode);
  info.readableByAll = (st.st_mode & S_IROTH) != 0;
  info.ownedByRunningUser = st.st_uid == ::geteuid();
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.lastWrite = st.st_mtime;
  info.lastAccess = st.st_atime;
  info.created = st.st_ctime;
  info.linkCount = static_cast<std::uint64_t>(st.st_nlink);
  info.fileIndex = static_cast<std::uint64_t>(st.st_ino);
  info.volume = static_cast<std::uint64_t>(st.st_dev);
}

inline FileInfo fileInfoOf(const struct stat& st) {
  FileInfo info;
  fillFileInfo(info, st);
  return info;
}

// The permission bits a file created under the access rule asks for (the
// process's file-creation mask may take some away).
inline mode_t creationPermissions(FileAccess access) { return access == FileAccess::OwnerOnly ? 0600 : 0666; }

}  // namespace platform

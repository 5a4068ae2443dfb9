// The system calls of files, held directories and paths on POSIX. The layer's
// neutral files consult the fault hook and keep the objects; these calls only
// ask the system and record its error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/filecalls.h"
#include "platform/posix/native.h"

namespace platform {

bool isAbsolutePath(std::string_view path) { return !path.empty() && path.front() == '/'; }

bool canNameAFile(std::string_view /*path*/) { return true; }

namespace systemcalls {

namespace {

bool fail(int number) {
  setLastError(number);
  return false;
}

int openFlags(OpenMode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::ReadBinary: flags |= O_RDONLY; break;
    case OpenMode::ReadWriteBinary: flags |= O_RDWR; break;
    // Files the programs write are opened without waiting, so a named pipe
    // under an output's name is refused instead of holding the run up until
    // a reader comes. They are emptied once opened (checkOpened), and only
    // when they hold anything: some file systems write out at its close all
    // that was written to a file they saw emptied, and a working file that is
    // created, filled and removed within one run need never reach the disk.
    case OpenMode::WriteCreateTruncateBinary:
    case OpenMode::WriteCreateTruncateText: flags |= O_WRONLY | O_CREAT | O_NONBLOCK; break;
    case OpenMode::AppendText: flags |= O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK; break;
    case OpenMode::CreateNewBinary: flags |= O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK; break;
    case OpenMode::ReadDatabaseFile: flags |= O_RDONLY | O_NONBLOCK; break;
  }
  return flags;
}

bool writesOutput(OpenMode mode) {
  return mode == OpenMode::WriteCreateTruncateBinary || mode == OpenMode::WriteCreateTruncateText ||
         mode == OpenMode::AppendText || mode == OpenMode::CreateNewBinary;
}

int openRetrying(const std::string& path, int flags, mode_t permissions) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, permissions);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The name of an entry as the system takes it, with its NUL; false when it
// is too long for any entry.
bool entryName(std::string_view name, char (&entry)[256]) {
  if (name.size() >= sizeof entry) return false;
  std::memcpy(entry, name.data(), name.size());
  entry[name.size()] = '\0';
  return true;
}

// The checks of a descriptor just opened in `mode`: reads its status,
// refuses a directory (and, for a database file or with plainNoLinks,
// anything but a regular file), closing the descriptor then. plainNoLinks is
// openPlainFile's rule: a link or anything not regular is refused as access
// denied. The descriptor as a handle, or none with the error recorded.
NativeHandle checkOpened(int fd, OpenMode mode, bool plainNoLinks, std::optional<FileInfo>& info) {
  info.reset();
  // A directory where a file is expected is refused as access denied, the
  // way the Windows runtime refuses it; so is a link that O_NOFOLLOW refused
  // (ELOOP) when links are not taken.
  // An output that is a named pipe without a reader fails its open (ENXIO);
  // it is refused as access denied like any pipe under an output's name.
  if (fd < 0) {
    fail(errno == EISDIR || (plainNoLinks && errno == ELOOP) || (writesOutput(mode) && errno == ENXIO) ? EACCES
                                                                                                       : errno);
    return NativeHandle::none;
  }
  const auto refuse = [fd](int reason) {
    ::close(fd);
    fail(reason);
    return NativeHandle::none;
  };
  struct stat st;
  const bool known = ::fstat(fd, &st) == 0;
  if (known && (S_ISDIR(st.st_mode) || (writesOutput(mode) && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))))
    return refuse(EACCES);
  if (mode == OpenMode::ReadDatabaseFile || plainNoLinks) {
    // Only a regular file is a database file; a pipe or device would stall
    // the reads or give bytes no file holds. It was opened without waiting;
    // a database file read in place is refused as not regular, a file opened
    // to be changed as access denied.
    if (!known || !S_ISREG(st.st_mode)) return refuse(!known ? errno : plainNoLinks ? EACCES : ENODEV);
  }
  if (known && S_ISREG(st.st_mode) && st.st_size > 0 &&
      (mode == OpenMode::WriteCreateTruncateBinary || mode == OpenMode::WriteCreateTruncateText)) {
    int truncated;
    do {
      truncated = ::ftruncate(fd, 0);
    } while (truncated != 0 && errno == EINTR);
    if (truncated != 0) return refuse(errno);
    st.st_size = 0;
  }
  if (plainNoLinks || writesOutput(mode)) {
    // Its reads and writes then wait as any file's do.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return refuse(errno);
  }
  if (known) fillFileInfo(info.emplace(), st);
  return handleOf(fd);
}

// The open of a file that is appended to: a symbolic link under its name
// (and under each name a link leads to) is followed only when the link is
// the running user's or root's, as the system follows links in a directory
// that everyone may write and that has the sticky bit; another user's link
// refuses the open (access denied). Each link is read from the link that was
// checked, never looked up again by name.
int openAppending(const std::string& path, int flags, mode_t permissions) {
  constexpr int kMostLinks = 40;
  std::string name = path;
  for (int links = 0; links <= kMostLinks; ++links) {
    const int fd = openRetrying(name, flags | O_NOFOLLOW, permissions);
    if (fd >= 0 || errno != ELOOP) return fd;
    const int link = openRetrying(name, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
    if (link < 0) return -1;
    // A name that is no link now (it was replaced meanwhile) is not opened
    // a second time.
    struct stat st;
    const bool known = ::fstat(link, &st) == 0;
    const int refusal = !known ? errno : !S_ISLNK(st.st_mode) ? ELOOP
                                       : st.st_uid != ::geteuid() && st.st_uid != 0 ? EACCES
                                                                                       : 0;
    if (refusal != 0) {
      ::close(link);
      errno = refusal;
      return -1;
    }
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t length = ::readlinkat(link, "", target.data(), target.size());
    const int e = errno;
    ::close(link);
    if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
      errno = length < 0 ? e : ENAMETOOLONG;
      return -1;
    }
    target.resize(static_cast<std::size_t>(length));
    if (target.empty()) {
      errno = ENOENT;
      return -1;
    }
    // A relative link is read from the directory that holds it.
    const std::size_t slash = name.rfind('/');
    name = target.front() == '/' || slash == std::string::npos ? target : name.substr(0, slash + 1) + target;
  }
  errno = ELOOP;
  return -1;
}

}  // namespace

NativeHandle openFile(const std::string& path, OpenMode mode, FileAccess access, std::optional<FileInfo>& info) {
  const int fd = mode == OpenMode::AppendText ? openAppending(path, openFlags(mode), creationPermissions(access))
                                              : openRetrying(path, openFlags(mode), creationPermissions(access));
  return checkOpened(fd, mode, false, info);
}

NativeHandle openPlainFile(const std::string& path, OpenMode mode, std::optional<FileInfo>& info) {
  // A working file it creates is its owner's only.
  return checkOpened(openRetrying(path, openFlags(mode) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                                  creationPermissions(FileAccess::OwnerOnly)),
                     mode, true, info);
}

NativeHandle openUnshared(const std::string& path, std::optional<FileInfo>& info) {
  return openFile(path, OpenMode::ReadBinary, FileAccess::ReadableByEveryone, info);
}

NativeHandle openFileIn(NativeHandle directory, std::string_view name, OpenMode mode, std::optional<FileInfo>& info) {
  info.reset();
  char entry[256];
  if (!entryName(name, entry)) return fail(ENAMETOOLONG), NativeHandle::none;
  int fd;
  do {
    fd = ::openat(descriptorOf(directory), entry, openFlags(mode), creationPermissions(FileAccess::ReadableByEveryone));
  } while (fd < 0 && errno == EINTR);
  return checkOpened(fd, mode, false, info);
}

NativeHandle openEntryToRead(NativeHandle directory, std::string_view name) {
  char entry[256];
  if (!entryName(name, entry)) return fail(ENAMETOOLONG), NativeHandle::none;
  int fd;
  do {
    fd = ::openat(descriptorOf(directory), entry, openFlags(OpenMode::ReadDatabaseFile));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fail(errno);
  return handleOf(fd);
}

std::int64_t readSome(NativeHandle file, void* buffer, std::size_t n) {
  for (;;) {
    const ssize_t got = ::read(descriptorOf(file), buffer, n);
    if (got >= 0) return got;
    if (errno != EINTR) return fail(errno), -1;
  }
}

std::int64_t readSomeAt(NativeHandle file, std::uint64_t offset, void* buffer, std::size_t n) {
  for (;;) {
    const ssize_t got = ::pread(descriptorOf(file), buffer, n, static_cast<off_t>(offset));
    if (got >= 0) return got;
    if (errno != EINTR) return fail(errno), -1;
  }
}

std::int64_t writeSome(NativeHandle file, const void* data, std::size_t n) {
  for (;;) {
    const ssize_t written = ::write(descriptorOf(file), data, n);
    if (written >= 0) return written;
    if (errno != EINTR) return fail(errno), -1;
  }
}

std::int64_t writeSomeAt(NativeHandle file, std::uint64_t offset, const void* data, std::size_t n) {
  for (;;) {
    const ssize_t written = ::pwrite(descriptorOf(file), data, n, static_cast<off_t>(offset));
    if (written >= 0) return written;
    if (errno != EINTR) return fail(errno), -1;
  }
}

bool flushToDisk(NativeHandle file) {
  while (::fsync(descriptorOf(file)) != 0) {
    if (errno != EINTR) return fail(errno);
  }
  return true;
}

bool seek(NativeHandle file, std::uint64_t offset) {
  if (::lseek(descriptorOf(file), static_cast<off_t>(offset), SEEK_SET) < 0) return fail(errno);
  return true;
}

std::optional<std::uint64_t> position(NativeHandle file) {
  const off_t at = ::lseek(descriptorOf(file), 0, SEEK_CUR);
  if (at < 0) return fail(errno), std::nullopt;
  return static_cast<std::uint64_t>(at);
}

std::optional<FileInfo> handleStatus(NativeHandle file) {
  struct stat st;
  std::optional<FileInfo> info;
  if (::fstat(descriptorOf(file), &st) != 0) return fail(errno), info;
  fillFileInfo(info.emplace(), st);
  return info;
}

bool truncate(NativeHandle file, std::uint64_t size) {
  while (::ftruncate(descriptorOf(file), static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return fail(errno);
  }
  return true;
}

bool takeAccessOf(NativeHandle file, const std::string& replaced, FileAccess access) {
  struct stat earlier;
  if (::lstat(replaced.c_str(), &earlier) != 0 || !S_ISREG(earlier.st_mode)) return true;
  // Only a file of the user's own lends its mode and group: one that another
  // user left where everyone may write (a batch at 0666 that root's run
  // replaces) lends nothing, and the new file keeps the mode it was created
  // with.
  if (earlier.st_uid != ::geteuid()) return true;
  const int fd = descriptorOf(file);
  struct stat now;
  if (::fstat(fd, &now) != 0) return fail(errno);
  // Read, write and execute bits only: a replaced file's set-id bits are not
  // handed on to a report.
  mode_t wanted = earlier.st_mode & 0777;
  if (access == FileAccess::OwnerOnly) wanted &= 0700;
  if (now.st_gid != earlier.st_gid && ::fchown(fd, static_cast<uid_t>(-1), earlier.st_gid) != 0) {
    // The file stays in the user's group: that group gets no right it did
    // not have on the new file, whatever the replaced file's group had.
    wanted = (wanted & ~static_cast<mode_t>(070)) | (wanted & now.st_mode & 070);
  }
  if ((now.st_mode & 0777) != wanted && ::fchmod(fd, wanted) != 0) return fail(errno);
  return true;
}

bool closeHandle(NativeHandle handle) {
  if (::close(descriptorOf(handle)) != 0 && errno != EINTR) return fail(errno);
  return true;
}

NativeHandle holdDirectory(const std::string& path) {
  // Held only as a place to start lookups from: this needs no right to list
  // the directory, so a directory that may be searched but not listed serves
  // as its full path would.
  int fd;
  do {
    fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fail(errno);
  return handleOf(fd);
}

std::optional<FileInfo> entryStatus(NativeHandle directory, std::string_view name) {
  std::optional<FileInfo> info;
  char entry[256];
  if (!entryName(name, entry)) return fail(ENAMETOOLONG), info;
  struct stat st;
  if (::fstatat(descriptorOf(directory), entry, &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(errno), info;
  fillFileInfo(info.emplace(), st);
  return info;
}

bool pathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::optional<FileInfo> pathStatus(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return fail(errno), std::nullopt;
  return fileInfoOf(st);
}

std::optional<FileInfo> followedPathStatus(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return fileInfoOf(st);
}

bool removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return fail(errno);
  return true;
}

bool makeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) return fail(errno);
  return true;
}

bool renameReplacing(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(errno);
  return true;
}

bool renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return fail(errno);
  // File systems without the no-replace rename: a hard link never replaces
  // its target; the source goes once the link stands.
  if (::link(from.c_str(), to.c_str()) != 0) return fail(errno);
  if (::unlink(from.c_str()) != 0) {
    int e = errno;
    ::unlink(to.c_str());
    return fail(e);
  }
  return true;
}

std::optional<std::string> currentDirectory() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::char_traits<char>::length(buffer.c_str()));
      return buffer;
    }
    if (errno != ERANGE) return fail(errno), std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

bool changeDirectory(const std::string& path) {
  if (::chdir(path.c_str()) != 0) return fail(errno);
  return true;
}

}  // namespace systemcalls

}  // namespace platform

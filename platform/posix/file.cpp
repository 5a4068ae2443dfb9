#include "platform/file.h"
#include "platform/directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "platform/error.h"
#include "platform/posix/native.h"
#include "platform/systemcalls.h"
#include "platform/faults.h"

namespace platform {

namespace {

bool fail(int number) {
  setLastError(number);
  return false;
}

// Writes all bytes, looping over short writes, at the file position or, with
// `at`, from that offset on; a write that stores nothing is a failure
// (recorded as no space, as a full disk is its usual cause).
bool writeAll(int fd, const std::string& path, const char* data, std::size_t n, std::optional<off_t> at = {}) {
  while (n > 0) {
    std::size_t limit = 0;
    bool stalled = false;
    if (injectedFailure(SysOp::Write, path, &limit, &stalled)) return false;
    std::size_t chunk = (limit != 0) ? std::min(n, limit) : n;
    ssize_t written = stalled ? 0 : at ? ::pwrite(fd, data, chunk, *at) : ::write(fd, data, chunk);
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (written == 0) return fail(ENOSPC);
    data += written;
    if (at) *at += written;
    n -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

File::~File() { close(); }

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, NativeHandle::none)),
      text_(other.text_),
      path_(std::move(other.path_)),
      openInfo_(std::exchange(other.openInfo_, std::nullopt)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, NativeHandle::none);
    text_ = other.text_;
    path_ = std::move(other.path_);
    openInfo_ = std::exchange(other.openInfo_, std::nullopt);
  }
  return *this;
}

namespace {

int openFlags(OpenMode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::ReadBinary: flags |= O_RDONLY; break;
    case OpenMode::ReadWriteBinary: flags |= O_RDWR; break;
    // Files the programs write are opened without waiting, so a named pipe
    // under an output's name is refused instead of holding the run up until
    // a reader comes. They are emptied once opened (adoptHere), and only when
    // they hold anything: some file systems write out at its close all that
    // was written to a file they saw emptied, and a working file that is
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

}  // namespace

File File::open(const std::string& path, OpenMode mode, FileAccess access) {
  File f;
  if (injectedFailure(SysOp::Open, path)) return f;
  f.adoptHere(openRetrying(path, openFlags(mode), creationPermissions(access)), mode, path);
  return f;
}

File File::openRegular(const std::string& path, OpenMode mode) {
  File f;
  if (mode != OpenMode::ReadBinary && mode != OpenMode::ReadWriteBinary) {
    fail(EINVAL);
    return f;
  }
  if (injectedFailure(SysOp::Open, path)) return f;
  const int fd = openRetrying(path, openFlags(mode) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
  f.adoptHere(fd, mode, path, true);
  return f;
}

bool File::adoptHere(int fd, OpenMode mode, const std::string& path, bool plainNoLinks) {
  openInfo_.reset();
  // A directory where a file is expected is refused as access denied, the
  // way the Windows runtime refuses it; so is a link that O_NOFOLLOW refused
  // (ELOOP) when links are not taken.
  // An output that is a named pipe without a reader fails its open (ENXIO);
  // it is refused as access denied like any pipe under an output's name.
  if (fd < 0)
    return fail(errno == EISDIR || (plainNoLinks && errno == ELOOP) || (writesOutput(mode) && errno == ENXIO)
                    ? EACCES
                    : errno);
  struct stat st;
  const bool known = ::fstat(fd, &st) == 0;
  if (known && (S_ISDIR(st.st_mode) || (writesOutput(mode) && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))))) {
    ::close(fd);
    return fail(EACCES);
  }
  if (mode == OpenMode::ReadDatabaseFile || plainNoLinks) {
    // Only a regular file is a database file; a pipe or device would stall
    // the reads or give bytes no file holds. It was opened without waiting;
    // a database file read in place is refused as not regular, a file opened
    // to be changed as access denied.
    if (!known || !S_ISREG(st.st_mode)) {
      const int reason = !known ? errno : plainNoLinks ? EACCES : ENODEV;
      ::close(fd);
      return fail(reason);
    }
  }
  if (known && S_ISREG(st.st_mode) && st.st_size > 0 &&
      (mode == OpenMode::WriteCreateTruncateBinary || mode == OpenMode::WriteCreateTruncateText)) {
    int truncated;
    do {
      truncated = ::ftruncate(fd, 0);
    } while (truncated != 0 && errno == EINTR);
    if (truncated != 0) {
      const int e = errno;
      ::close(fd);
      return fail(e);
    }
    st.st_size = 0;
  }
  if (plainNoLinks || writesOutput(mode)) {
    // Its reads and writes then wait as any file's do.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      const int e = errno;
      ::close(fd);
      return fail(e);
    }
  }
  if (known) openInfo_ = fileInfoOf(st);
  handle_ = handleOf(fd);
  text_ = (mode == OpenMode::WriteCreateTruncateText || mode == OpenMode::AppendText);
  path_.assign(path);
  return true;
}

std::int64_t File::read(void* buffer, std::size_t n) {
  if (handle_ == NativeHandle::none) return fail(EBADF), -1;
  char* out = static_cast<char*>(buffer);
  std::size_t total = 0;
  while (total < n) {
    std::size_t limit = 0;
    if (injectedFailure(SysOp::Read, path_, &limit)) return -1;
    std::size_t chunk = n - total;
    if (limit != 0) chunk = std::min(chunk, limit);
    ssize_t got = ::read(descriptorOf(handle_), out + total, chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      fail(errno);
      return -1;
    }
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(total);
}

std::int64_t File::readAt(std::uint64_t offset, void* buffer, std::size_t n) {
  if (handle_ == NativeHandle::none) return fail(EBADF), -1;
  char* out = static_cast<char*>(buffer);
  std::size_t total = 0;
  while (total < n) {
    std::size_t limit = 0;
    if (injectedFailure(SysOp::Read, path_, &limit)) return -1;
    std::size_t chunk = n - total;
    if (limit != 0) chunk = std::min(chunk, limit);
    ssize_t got = ::pread(descriptorOf(handle_), out + total, chunk, static_cast<off_t>(offset + total));
    if (got < 0) {
      if (errno == EINTR) continue;
      fail(errno);
      return -1;
    }
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(total);
}

std::int64_t File::readSomeAt(std::uint64_t offset, void* buffer, std::size_t n) {
  if (handle_ == NativeHandle::none) return fail(EBADF), -1;
  std::size_t limit = 0;
  if (injectedFailure(SysOp::Read, path_, &limit)) return -1;
  if (limit != 0) n = std::min(n, limit);
  for (;;) {
    ssize_t got = ::pread(descriptorOf(handle_), buffer, n, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::int64_t>(got);
    if (errno != EINTR) {
      fail(errno);
      return -1;
    }
  }
}

bool File::writeBytes(const char* data, std::size_t n) {
  if (handle_ == NativeHandle::none) return fail(EBADF);
  return writeAll(descriptorOf(handle_), path_, data, n);
}

bool File::writeAt(std::uint64_t offset, const void* buffer, std::size_t n) {
  if (handle_ == NativeHandle::none) return fail(EBADF);
  if (text_) return fail(EINVAL);
  return writeAll(descriptorOf(handle_), path_, static_cast<const char*>(buffer), n, static_cast<off_t>(offset));
}

bool File::flushToDisk() {
  if (handle_ == NativeHandle::none) return fail(EBADF);
  if (injectedFailure(SysOp::Flush, path_)) return false;
  while (::fsync(descriptorOf(handle_)) != 0) {
    if (errno != EINTR) return fail(errno);
  }
  return true;
}

bool File::seek(std::uint64_t offset) {
  if (handle_ == NativeHandle::none) return fail(EBADF);
  if (injectedFailure(SysOp::Seek, path_)) return false;
  if (::lseek(descriptorOf(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) return fail(errno);
  return true;
}

std::optional<std::uint64_t> File::position() {
  if (handle_ == NativeHandle::none) return fail(EBADF), std::nullopt;
  off_t at = ::lseek(descriptorOf(handle_), 0, SEEK_CUR);
  if (at < 0) return fail(errno), std::nullopt;
  return static_cast<std::uint64_t>(at);
}

std::optional<FileInfo> File::info() {
  if (handle_ == NativeHandle::none) return fail(EBADF), std::nullopt;
  if (injectedFailure(SysOp::Stat, path_)) return std::nullopt;
  struct stat st;
  if (::fstat(descriptorOf(handle_), &st) != 0) return fail(errno), std::nullopt;
  return fileInfoOf(st);
}

bool File::truncate(std::uint64_t size) {
  if (handle_ == NativeHandle::none) return fail(EBADF);
  if (injectedFailure(SysOp::Truncate, path_)) return false;
  while (::ftruncate(descriptorOf(handle_), static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return fail(errno);
  }
  return true;
}

bool File::close() {
  if (handle_ == NativeHandle::none) return true;
  int fd = descriptorOf(std::exchange(handle_, NativeHandle::none));
  if (injectedFailure(SysOp::Close, path_)) {
    ::close(fd);
    return false;
  }
  if (::close(fd) != 0 && errno != EINTR) return fail(errno);
  return true;
}

Directory::~Directory() { close(); }

Directory::Directory(Directory&& other) noexcept
    : handle_(std::exchange(other.handle_, NativeHandle::none)), openError_(other.openError_), path_(std::move(other.path_)) {}

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, NativeHandle::none);
    openError_ = other.openError_;
    path_ = std::move(other.path_);
  }
  return *this;
}

void Directory::close() {
  if (handle_ != NativeHandle::none) ::close(descriptorOf(std::exchange(handle_, NativeHandle::none)));
}

Directory Directory::open(const std::string& path) {
  Directory d;
  d.path_ = path;
  // Held only as a place to start lookups from: this needs no right to list
  // the directory, so a directory that may be searched but not listed serves
  // as its full path would.
  int fd;
  do {
    fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) d.openError_ = errno;
  if (fd >= 0) d.handle_ = handleOf(fd);
  return d;
}

namespace {
// The name of an entry as the system takes it, with its NUL; false when it
// is too long for any entry.
bool entryName(std::string_view name, char (&entry)[256]) {
  if (name.size() >= sizeof entry) return false;
  std::memcpy(entry, name.data(), name.size());
  entry[name.size()] = '\0';
  return true;
}
}  // namespace

File Directory::openFile(std::string_view name, OpenMode mode, const std::string& fullPath) const {
  File f;
  f.reopenIn(*this, name, mode, fullPath);
  return f;
}

bool File::reopenIn(const Directory& directory, std::string_view name, OpenMode mode, const std::string& fullPath) {
  close();
  if (injectedFailure(SysOp::Open, fullPath)) return false;
  if (directory.handle_ == NativeHandle::none) return fail(directory.openError_);
  char entry[256];
  if (!entryName(name, entry)) return fail(ENAMETOOLONG);
  int fd;
  do {
    fd = ::openat(descriptorOf(directory.handle_), entry, openFlags(mode), creationPermissions(FileAccess::ReadableByEveryone));
  } while (fd < 0 && errno == EINTR);
  return adoptHere(fd, mode, fullPath);
}

std::optional<FileInfo> Directory::entryInfo(std::string_view name, const std::string& fullPath) const {
  if (injectedFailure(SysOp::Stat, fullPath)) return std::nullopt;
  if (handle_ == NativeHandle::none) return fail(openError_), std::nullopt;
  char entry[256];
  if (!entryName(name, entry)) return fail(ENAMETOOLONG), std::nullopt;
  struct stat st;
  std::optional<FileInfo> info;
  if (::fstatat(descriptorOf(handle_), entry, &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(errno), info;
  fillFileInfo(info.emplace(), st);
  return info;
}

std::optional<Directory::FileStart> Directory::readStart(std::string_view name,
                                                         std::span<unsigned char> buffer) const {
  char entry[256];
  if (handle_ == NativeHandle::none || !entryName(name, entry)) return std::nullopt;
  int fd;
  do {
    fd = ::openat(descriptorOf(handle_), entry, openFlags(OpenMode::ReadDatabaseFile));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  struct stat st;
  std::optional<FileStart> start;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    ssize_t got;
    do {
      got = ::pread(fd, buffer.data(), buffer.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got >= 0) start.emplace(FileStart{static_cast<std::size_t>(got), static_cast<std::uint64_t>(st.st_size)});
  }
  // Nothing was written through the descriptor: its close has nothing to
  // report.
  ::close(fd);
  return start;
}

std::optional<FileInfo> Directory::entryStatus(std::string_view name) const {
  char entry[256];
  if (handle_ == NativeHandle::none || !entryName(name, entry)) return std::nullopt;
  struct stat st;
  std::optional<FileInfo> info;
  if (::fstatat(descriptorOf(handle_), entry, &st, AT_SYMLINK_NOFOLLOW) == 0) fillFileInfo(info.emplace(), st);
  return info;
}

char pathSeparator() { return '/'; }

bool isAbsolutePath(std::string_view path) { return !path.empty() && path.front() == '/'; }

namespace systemcalls {

bool pathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::optional<FileInfo> pathStatus(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return fail(errno), std::nullopt;
  return fileInfoOf(st);
}

}  // namespace systemcalls


bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool removeFile(const std::string& path) {
  if (injectedFailure(SysOp::Remove, path)) return false;
  if (::unlink(path.c_str()) != 0) return fail(errno);
  return true;
}

bool makeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) return fail(errno);
  return true;
}

namespace systemcalls {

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

}  // namespace systemcalls

std::optional<std::string> currentDirectory() {
  if (injectedFailure(SysOp::CurrentDirectory, "")) return std::nullopt;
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
  if (injectedFailure(SysOp::ChangeDirectory, path)) return false;
  if (::chdir(path.c_str()) != 0) return fail(errno);
  return true;
}

}  // namespace platform

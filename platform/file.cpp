// Files, held directories and paths: the objects and rules of the layer, the
// same on every system. Each operation consults the fault hook and then makes
// the system's call.
#include "platform/file.h"
#include "platform/directory.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/error.h"

#include "platform/dirsearchcalls.h"
#include "platform/faults.h"
#include "platform/filecalls.h"
#include "platform/path.h"

namespace platform {

namespace {

// Returns false so that bool methods can return the call itself; the others write "return
// fail(...), -1" or the like, where the comma drops the false.
bool fail(ErrorKind kind) {
  setLastError(kind);
  return false;
}

}  // namespace

// The result of close() is lost here; a caller that must know whether the close failed calls
// close() itself first.
File::~File() { close(); }

// The source is left with no handle, so exactly one of the two objects closes it.
File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, NativeHandle::none)),
      text_(other.text_),
      path_(std::move(other.path_)),
      openInfo_(std::exchange(other.openInfo_, std::nullopt)),
      stored_(std::exchange(other.stored_, 0)) {}

File& File::operator=(File&& other) noexcept {
  // Without this test a self-assignment would close the very handle it is meant to keep.
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, NativeHandle::none);
    text_ = other.text_;
    path_ = std::move(other.path_);
    openInfo_ = std::exchange(other.openInfo_, std::nullopt);
    stored_ = std::exchange(other.stored_, 0);
  }
  return *this;
}

// The system's open has already filled openInfo_ by the time this runs. After a failed open, text_
// and path_ keep their former values, so isOpen() is what tells whether they count.
bool File::took(NativeHandle handle, OpenMode mode, const std::string& path) {
  handle_ = handle;
  if (handle == NativeHandle::none) return false;
  text_ = (mode == OpenMode::WriteCreateTruncateText || mode == OpenMode::AppendText);
  path_.assign(path);
  return true;
}

File File::open(const std::string& path, OpenMode mode, FileAccess access) {
  File f;
  if (injectedFailure(SysOp::Open, path)) return f;
  f.took(systemcalls::openFile(path, mode, access, f.openInfo_), mode, path);
  return f;
}

File File::openRegular(const std::string& path, OpenMode mode) {
  File f;
  // The mode is checked before the hook is asked, so an unsupported one, ReadDatabaseFile
  // included, gives the error invalid even under a test's hook.
  if (mode != OpenMode::ReadBinary && mode != OpenMode::ReadWriteBinary && mode != OpenMode::WriteCreateTruncateBinary) {
    fail(err::invalid);
    return f;
  }
  if (injectedFailure(SysOp::Open, path)) return f;
  f.took(systemcalls::openPlainFile(path, mode, f.openInfo_), mode, path);
  return f;
}

File File::openUnshared(const std::string& path) {
  File f;
  if (injectedFailure(SysOp::Open, path)) return f;
  // ReadBinary is passed only to leave text_ false; the system call takes no mode.
  f.took(systemcalls::openUnshared(path, f.openInfo_), OpenMode::ReadBinary, path);
  return f;
}

bool File::reopenIn(const Directory& directory, std::string_view name, OpenMode mode, const std::string& fullPath) {
  close();
  // close() leaves openInfo_ as it was, so without the reset a failed open would still show the
  // previous file's status.
  openInfo_.reset();
  if (injectedFailure(SysOp::Open, fullPath)) return false;
  if (directory.handle_ == NativeHandle::none) {
    // The directory's own open failed earlier and other calls may have recorded errors since, so
    // its saved number is recorded again as the reason.
    setLastError(directory.openError_);
    return false;
  }
  return took(systemcalls::openFileIn(directory.handle_, name, mode, openInfo_), mode, fullPath);
}

// The reads loop over short reads until n bytes or the end of the file, at
// the file position or, with `at`, from that offset on; the hook may fail
// each read of the system or cut it short.
std::int64_t File::readAll(void* buffer, std::size_t n, std::optional<std::uint64_t> at) {
  if (handle_ == NativeHandle::none) return fail(err::notOpen), -1;
  char* out = static_cast<char*>(buffer);
  std::size_t total = 0;
  // With n = 10 and a hook limit of 4, the chunks are 4, 4 and 2. With n = 0 nothing is asked of
  // the system and the result is 0.
  while (total < n) {
    std::size_t limit = 0;
    if (injectedFailure(SysOp::Read, path_, &limit)) return -1;
    const std::size_t chunk = limit != 0 ? std::min(n - total, limit) : n - total;
    // The offset moves on through total, while *at itself stays at the start; writeBytes instead
    // advances its own copy of the offset.
    const std::int64_t got = at ? systemcalls::readSomeAt(handle_, *at + total, out + total, chunk)
                                : systemcalls::readSome(handle_, out + total, chunk);
    // A failure after some good reads also gives -1: the bytes already in the buffer are not
    // counted, and in a read without an offset the file position has moved past them.
    if (got < 0) return -1;
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(total);
}

// A result below n does not prove the end of the file, since a short read is not repeated here;
// readAt is the call that goes on until it knows.
std::int64_t File::readSomeAt(std::uint64_t offset, void* buffer, std::size_t n) {
  if (handle_ == NativeHandle::none) return fail(err::notOpen), -1;
  std::size_t limit = 0;
  if (injectedFailure(SysOp::Read, path_, &limit)) return -1;
  if (limit != 0) n = std::min(n, limit);
  return systemcalls::readSomeAt(handle_, offset, buffer, n);
}

// Writes all bytes, looping over short writes; a write that stores nothing
// is a failure (recorded as no space, as a full disk is its usual cause).
bool File::writeBytes(const char* data, std::size_t n, std::optional<std::uint64_t> at) {
  // Reset before the first check, so a write refused on a closed file reports 0 bytes stored and
  // not the count of the write before it.
  stored_ = 0;
  if (handle_ == NativeHandle::none) return fail(err::notOpen);
  while (n > 0) {
    std::size_t limit = 0;
    bool stalled = false;
    if (injectedFailure(SysOp::Write, path_, &limit, &stalled)) return false;
    const std::size_t chunk = limit != 0 ? std::min(n, limit) : n;
    // A stall skips the system call and yields 0, which then takes the same path as a real write
    // that stored nothing.
    const std::int64_t written = stalled ? 0
                                 : at   ? systemcalls::writeSomeAt(handle_, *at, data, chunk)
                                        : systemcalls::writeSome(handle_, data, chunk);
    if (written < 0) return false;
    if (written == 0) return fail(err::noSpace);
    data += written;
    // Counted after each partial write, so a failure part way leaves the true count: with n = 10,
    // a limit of 4 and a second write that fails, stored_ is 4.
    stored_ += static_cast<std::size_t>(written);
    if (at) *at += static_cast<std::uint64_t>(written);
    n -= static_cast<std::size_t>(written);
  }
  return true;
}

bool File::writeAt(std::uint64_t offset, const void* buffer, std::size_t n) {
  if (handle_ == NativeHandle::none) return fail(err::notOpen);
  // This path goes straight to writeBytes without the line-end conversion of write(), so a file
  // opened in a text mode is refused.
  if (text_) return fail(err::invalid);
  return writeBytes(static_cast<const char*>(buffer), n, offset);
}

// Here and in the methods below, the closed check comes first, then the hook, then the system. A
// closed file therefore reports notOpen whatever the hook would say, and an injected failure
// leaves the file untouched.
bool File::flushToDisk() {
  if (handle_ == NativeHandle::none) return fail(err::notOpen);
  if (injectedFailure(SysOp::Flush, path_)) return false;
  return systemcalls::flushToDisk(handle_);
}

bool File::seek(std::uint64_t offset) {
  if (handle_ == NativeHandle::none) return fail(err::notOpen);
  if (injectedFailure(SysOp::Seek, path_)) return false;
  return systemcalls::seek(handle_, offset);
}

// The system's file position does not move: true only means that the caller may move the position
// it keeps itself.
bool File::seekOwnPosition() const {
  if (handle_ == NativeHandle::none) return fail(err::notOpen);
  return !injectedFailure(SysOp::Seek, path_);
}

std::optional<std::uint64_t> File::position() {
  if (handle_ == NativeHandle::none) return fail(err::notOpen), std::nullopt;
  if (injectedFailure(SysOp::Seek, path_)) return std::nullopt;
  return systemcalls::position(handle_);
}

std::optional<FileInfo> File::info() {
  if (handle_ == NativeHandle::none) return fail(err::notOpen), std::nullopt;
  if (injectedFailure(SysOp::Stat, path_)) return std::nullopt;
  return systemcalls::handleStatus(handle_);
}

bool File::truncate(std::uint64_t size) {
  if (handle_ == NativeHandle::none) return fail(err::notOpen);
  if (injectedFailure(SysOp::Truncate, path_)) return false;
  return systemcalls::truncate(handle_, size);
}

bool File::takeAccessOf(const std::string& replaced, FileAccess access) {
  if (handle_ == NativeHandle::none) return fail(err::notOpen);
  // The hook is given the path of this file, not that of the file being replaced.
  if (injectedFailure(SysOp::Access, path_)) return false;
  return systemcalls::takeAccessOf(handle_, replaced, access);
}

// The handle is given back whatever the hook says; a failure the hook
// injects is the one recorded.
bool File::close() {
  if (handle_ == NativeHandle::none) return true;
  // The handle is cleared before the result is known, so even after a failed close neither a
  // second close() nor the destructor closes the same handle again.
  const bool closed = systemcalls::closeHandle(std::exchange(handle_, NativeHandle::none));
  if (injectedFailure(SysOp::Close, path_)) return false;
  return closed;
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

// Unlike File::close(), this neither consults the hook nor reports a failure.
void Directory::close() {
  if (handle_ != NativeHandle::none) systemcalls::closeHandle(std::exchange(handle_, NativeHandle::none));
}

Directory Directory::open(const std::string& path) {
  Directory d;
  d.path_ = path;
  if (injectedFailure(SysOp::DirectoryOpen, path)) {
    // The error is kept in the object because the thread's record may be overwritten before the
    // directory is used; reopenIn and entryInfo record it again from here.
    d.openError_ = lastError();
    return d;
  }
  d.handle_ = systemcalls::holdDirectory(path);
  if (d.handle_ == NativeHandle::none) d.openError_ = lastError();
  return d;
}

// A failed open shows as a closed File, with the reason in lastError(), because the result of
// reopenIn is not passed on.
File Directory::openFile(std::string_view name, OpenMode mode, const std::string& fullPath) const {
  File f;
  f.reopenIn(*this, name, mode, fullPath);
  return f;
}

std::optional<FileInfo> Directory::entryInfo(std::string_view name, const std::string& fullPath) const {
  // The hook is asked before the handle is checked, so its error wins even when the directory
  // never opened.
  if (injectedFailure(SysOp::Stat, fullPath)) return std::nullopt;
  if (handle_ == NativeHandle::none) return setLastError(openError_), std::nullopt;
  return systemcalls::entryStatus(handle_, name);
}

// The hook is told the entry's full path, formed only while one is
// installed.
std::optional<Directory::FileStart> Directory::readStart(std::string_view name,
                                                         std::span<unsigned char> buffer) const {
  // Unlike entryInfo, this does not record the directory's open error again, so lastError() does
  // not explain the empty result.
  if (handle_ == NativeHandle::none) return std::nullopt;
  const std::string hooked = faultHookInstalled() ? joinPath(path_, name) : std::string();
  // The path may be empty here: with no hook installed, injectedFailure returns before it looks at
  // it.
  if (injectedFailure(SysOp::Open, hooked)) return std::nullopt;
  const NativeHandle file = systemcalls::openEntryToRead(handle_, name);
  if (file == NativeHandle::none) return std::nullopt;
  std::optional<FileStart> start;
  std::optional<FileInfo> info;
  // From here to the close no step returns early, since the handle is a bare value that nothing
  // else would close; a failure just leaves start empty.
  if (!injectedFailure(SysOp::Stat, hooked)) info = systemcalls::handleStatus(file);
  std::size_t limit = 0;
  // Anything but a regular file is closed unread and gives an empty result.
  if (info && info->isRegular && !injectedFailure(SysOp::Read, hooked, &limit)) {
    const std::size_t wanted = limit != 0 ? std::min(limit, buffer.size()) : buffer.size();
    const std::int64_t got = systemcalls::readSomeAt(file, 0, buffer.data(), wanted);
    // A single read from offset 0, kept beside the full size, lets the caller see whether the
    // buffer holds the whole file. An empty file gives a start of 0 bytes, not an empty result.
    if (got >= 0) start.emplace(FileStart{static_cast<std::size_t>(got), info->size});
  }
  // Nothing was written through the handle: its close has nothing to
  // report, but a close the hook fails is a failed step.
  systemcalls::closeHandle(file);
  // An injected close failure discards a start that was read successfully.
  if (injectedFailure(SysOp::Close, hooked)) return std::nullopt;
  return start;
}

std::optional<FileInfo> Directory::entryStatus(std::string_view name) const {
  if (handle_ == NativeHandle::none) return std::nullopt;
  // The flag is tested first so that the path is not joined for every entry when no hook is there
  // to see it.
  if (faultHookInstalled() && injectedFailure(SysOp::Stat, joinPath(path_, name))) return std::nullopt;
  return systemcalls::entryStatus(handle_, name);
}

bool File::write(const void* buffer, std::size_t n) {
  const char* data = static_cast<const char*>(buffer);
  if (!text_) return writeBytes(data, n);
  // Text mode: every "\n" goes out as "\r\n". The text is copied a line at
  // a time, not a byte at a time: reports pass whole pages through here.
  std::string converted;
  // Each "\n" adds one byte, so the reserve is enough for lines of 16 bytes or more on average:
  // 1600 bytes get room for 1702, which covers 102 line ends. Shorter lines only make the string
  // grow again.
  converted.reserve(n + n / 16 + 2);
  const char* end = data + n;
  // "a\nb" becomes "a", "\r\n", "b", four bytes in all. An "\r" already before the "\n" is not
  // noticed, so "\r\n" would go out as "\r\r\n"; writeAsIs is for such text.
  for (const char* at = data; at < end;) {
    const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    const char* lineEnd = found != nullptr ? static_cast<const char*>(found) : end;
    converted.append(at, lineEnd);
    // A last line without "\n" gets no line end added, so text may be written in pieces that break
    // anywhere in a line.
    if (lineEnd == end) break;
    converted.append("\r\n", 2);
    at = lineEnd + 1;
  }
  // storedByLastWrite() then counts converted bytes, which can be more than the n the caller
  // passed.
  return writeBytes(converted.data(), converted.size());
}

std::optional<std::uint64_t> File::size() {
  auto i = info();
  if (!i) return std::nullopt;
  return i->size;
}

// Plain range tests do not depend on the locale, and bytes above 0x7F, as in UTF-8 text, pass
// unchanged whether char is signed or not.
char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

char upperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerCase(c);
  return out;
}

std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upperCase(c);
  return out;
}

std::string databaseFilePath(std::string_view directory, std::string_view name) {
  std::string exact = joinPath(directory, name);
  // A failed check counts as no file there: the listing decides.
  if (!injectedFailure(SysOp::Stat, exact) && systemcalls::pathExists(exact)) return exact;
  std::vector<DirectoryEntry> entries;
  // An empty directory is listed as ".", but the result is still joined from the directory as the
  // caller gave it.
  const std::string listed = directory.empty() ? std::string(".") : std::string(directory);
  if (injectedFailure(SysOp::DirectoryOpen, listed) || !systemcalls::listDirectory(listed, entries))
    return exact;
  const std::string wanted = lowerCase(name);
  // With both "Names.dat" and "NAMES.DAT" present and "names.dat" wanted, "NAMES.DAT" is chosen,
  // because 'A' sorts before 'a'.
  std::string found;
  // The first match in name order, so the choice does not depend on the
  // order the file system lists its entries.
  for (const DirectoryEntry& entry : entries)
    if (lowerCase(entry.name) == wanted && (found.empty() || entry.name < found)) found = entry.name;
  return found.empty() ? exact : joinPath(directory, found);
}

bool isDirectory(const std::string& path) {
  if (injectedFailure(SysOp::Stat, path)) return false;
  const std::optional<FileInfo> info = systemcalls::followedPathStatus(path);
  // False also when the status cannot be read, so it does not prove that something other than a
  // directory is there.
  return info && info->isDirectory;
}

bool fileExists(const std::string& path) {
  if (injectedFailure(SysOp::Stat, path)) return false;
  const std::optional<FileInfo> info = systemcalls::followedPathStatus(path);
  // Not the opposite of isDirectory: a missing path gives false in both. A device or pipe counts
  // as a file here, since only directories are ruled out.
  return info && !info->isDirectory;
}

bool removeFile(const std::string& path) {
  if (injectedFailure(SysOp::Remove, path)) return false;
  return systemcalls::removeFile(path);
}

bool makeDirectory(const std::string& path) {
  if (injectedFailure(SysOp::MakeDirectory, path)) return false;
  return systemcalls::makeDirectory(path);
}

std::optional<std::string> currentDirectory() {
  // There is no path to name yet, so the hook is given an empty one.
  if (injectedFailure(SysOp::CurrentDirectory, "")) return std::nullopt;
  return systemcalls::currentDirectory();
}

std::string pathFromCurrentDirectory(const std::string& path) {
  if (isAbsolutePath(path)) return path;
  const std::optional<std::string> directory = currentDirectory();
  // When the directory cannot be read, the caller gets no sign of it but the relative path itself;
  // the error stays recorded.
  return directory ? joinPath(*directory, path) : path;
}

bool changeDirectory(const std::string& path) {
  if (injectedFailure(SysOp::ChangeDirectory, path)) return false;
  return systemcalls::changeDirectory(path);
}

std::optional<FileInfo> pathInfo(const std::string& path) {
  if (injectedFailure(SysOp::Stat, path)) return std::nullopt;
  return systemcalls::pathStatus(path);
}

bool replaceFile(const std::string& from, const std::string& to) {
  // The hook sees only the source path, so a test that wants to fail the move must match on from,
  // not on the target.
  if (injectedFailure(SysOp::Move, from)) return false;
  return systemcalls::renameReplacing(from, to);
}

bool moveFileNoReplace(const std::string& from, const std::string& to) {
  // Shares SysOp::Move with replaceFile, so a hook cannot tell the two apart by the operation.
  if (injectedFailure(SysOp::Move, from)) return false;
  return systemcalls::renameNoReplace(from, to);
}

}  // namespace platform

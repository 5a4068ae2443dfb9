#include "platform/report.h"

#include <cstring>
#include <random>

#include "platform/systemcalls.h"
#include "platform/text.h"

namespace platform {

namespace {

// Temporary names tried beside a final name before the open gives up:
// "<name>.tmp", then "<name>.<random>.tmp" with eight random hexadecimal
// digits. Temporaries that runs which were killed left behind never use the
// names up: another name is as likely free as the one before it.
constexpr int kTemporaryNames = 100;

std::string temporaryName(const std::string& path, int attempt) {
  if (attempt == 0) return path + ".tmp";
  static std::mt19937 random{std::random_device{}()};
  return formatText("%s.%08x.tmp", path.c_str(), static_cast<unsigned>(random()));
}

// Whether a file written aside could be put in place under the final name:
// nothing is there yet, a plain file the user may write is there, or a link
// that the rename replaces.
bool replaceable(const std::string& path) {
  const std::optional<FileInfo> existing = pathInfo(path);
  if (!existing) return true;
  if (existing->isRegular) return systemcalls::writeAllowed(path);
  return existing->isSymlink;
}

}  // namespace

bool isSameFile(const std::string& a, const std::string& b) {
  const std::optional<FileInfo> first = systemcalls::followedPathStatus(a);
  const std::optional<FileInfo> second = systemcalls::followedPathStatus(b);
  return first && second && first->volume == second->volume && first->fileIndex == second->fileIndex;
}

void removeEarlierOutput(const std::string& path) {
  if (path.empty()) return;
  const std::optional<FileInfo> existing = pathInfo(path);
  if (existing && (existing->isRegular || existing->isSymlink)) removeFile(path);
}

ReportWriter::~ReportWriter() { discard(); }

void ReportWriter::reset(const std::string& path) {
  discard();
  path_ = path;
  target_ = path;
  written_.clear();
  aside_ = false;
  closed_ = false;
  formerLength_.reset();
  createdByAppend_ = false;
  appended_ = false;
  failed_ = false;
  error_ = SystemError{};
  failedWriteSize_ = 0;
  piece_.reserve(pieceSize_ + pieceSize_ / 8);
}

void ReportWriter::remember() {
  if (failed_) return;
  failed_ = true;
  error_ = lastSystemError();
}

bool ReportWriter::refuse(ErrorKind error) {
  setLastError(error);
  remember();
  return false;
}

bool ReportWriter::open(const std::string& path, FileAccess access) {
  reset(path);
  // The path the writer renames to and removes by: a program that changes
  // its directory while it writes still puts the file where it opened it.
  target_ = pathFromCurrentDirectory(path);
  if (!replaceable(target_)) return refuse(err::accessDenied);
  access_ = access;
  return createTemporary();
}

// The temporary file is always a new one: a file that is already there,
// whoever left it, is never emptied or written, and the new file gets the
// access rule (an owner-only batch that holds a password never inherits a
// wider one).
bool ReportWriter::createTemporary() {
  for (int attempt = 0; attempt < kTemporaryNames; ++attempt) {
    const std::string name = temporaryName(target_, attempt);
    file_ = File::open(name, OpenMode::CreateNewBinary, access_);
    if (file_.isOpen()) {
      written_ = name;
      aside_ = true;
      temporaryGuard_.emplace(written_);
      return true;
    }
    if (lastErrorKind() != err::exists) break;
  }
  remember();
  return false;
}

bool ReportWriter::openAppend(const std::string& path, FileAccess access) {
  reset(path);
  createdByAppend_ = !pathInfo(path);
  file_ = File::open(path, OpenMode::AppendText, access);
  if (file_.isOpen()) formerLength_ = file_.size();
  if (!formerLength_) {
    remember();
    file_.close();
    return false;
  }
  written_ = path;
  return true;
}

bool ReportWriter::write(std::string_view text) {
  if (failed_ || !file_.isOpen()) return false;
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (found == nullptr) {
      piece_.append(at, end);
      break;
    }
    const char* lineEnd = static_cast<const char*>(found);
    piece_.append(at, lineEnd);
    piece_.append("\r\n", 2);
    ++addedReturns_;
    at = lineEnd + 1;
  }
  if (piece_.size() >= pieceSize_) writePiece();
  return !failed_;
}

bool ReportWriter::writeAsIs(std::string_view bytes) {
  if (failed_ || !file_.isOpen()) return false;
  piece_.append(bytes);
  if (piece_.size() >= pieceSize_) writePiece();
  return !failed_;
}

bool ReportWriter::flush() {
  if (!file_.isOpen()) return false;
  writePiece();
  return !failed_;
}

void ReportWriter::writePiece() {
  if (!piece_.empty() && !failed_) {
    appended_ = true;
    if (!file_.writeAsIs(piece_)) {
      failedWriteSize_ = piece_.size() - addedReturns_;
      remember();
    }
  }
  piece_.clear();
  addedReturns_ = 0;
}

bool ReportWriter::close() {
  if (!file_.isOpen()) return closed_ && !failed_;
  writePiece();
  // A file an administrator restricted stays restricted when it is replaced.
  if (!failed_ && aside_ && !file_.takeAccessOf(target_, access_)) remember();
  if (!failed_ && !file_.close()) remember();
  if (failed_) {
    discard();
    return false;
  }
  closed_ = true;
  return true;
}

bool ReportWriter::commit() {
  if (!close()) return false;
  if (aside_ && !replaceFile(written_, target_)) {
    remember();
    discard();
    return false;
  }
  aside_ = false;
  closed_ = false;
  temporaryGuard_.reset();
  formerLength_.reset();
  return true;
}

void ReportWriter::discard() {
  piece_.clear();
  addedReturns_ = 0;
  if (aside_) {
    file_.close();
    removeFile(written_);
    temporaryGuard_.reset();
    aside_ = false;
  } else if (formerLength_) {
    // An append that did not succeed: a file it created goes, an earlier
    // one is cut back to its former length, even when the close that ended
    // the append was the step that failed.
    if (file_.isOpen() && appended_ && !createdByAppend_) file_.truncate(*formerLength_);
    const bool closedEarlier = !file_.isOpen();
    file_.close();
    if (createdByAppend_) {
      removeFile(written_);
    } else if (appended_ && closedEarlier) {
      File again = File::open(written_, OpenMode::ReadWriteBinary);
      if (again.isOpen()) again.truncate(*formerLength_);
    }
  } else if (file_.isOpen()) {
    file_.close();
  }
  formerLength_.reset();
  createdByAppend_ = false;
  closed_ = false;
  // The reason of a failure stays the last error for the caller.
  if (failed_) setLastError(error_.native);
}

void ReportWriter::discardAndRemoveEarlier() {
  const std::string finalPath = target_;
  discard();
  removeEarlierOutput(finalPath);
}

}  // namespace platform

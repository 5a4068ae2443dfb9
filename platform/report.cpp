#include "platform/report.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "platform/faults.h"
#include "platform/filecalls.h"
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
// nothing is there yet, or a plain file the user may write or a link is
// there, and the rename may replace it (its directory may be written and,
// in a directory with the sticky bit, another user's file is never taken
// for one the user may replace). False with the error recorded: access
// denied, or the failure of the check.
bool replaceable(const std::string& path) {
  const std::optional<FileInfo> existing = pathInfo(path);
  if (!existing) return true;
  if (injectedFailure(SysOp::Access, path)) return false;
  const bool allowed = (existing->isRegular || existing->isSymlink) &&
                       (!existing->isRegular || systemcalls::writeAllowed(path)) && systemcalls::renameAllowed(path);
  if (!allowed) setLastError(err::accessDenied);
  return allowed;
}

}  // namespace

bool isSameFile(const std::string& a, const std::string& b) {
  if (injectedFailure(SysOp::Stat, a) || injectedFailure(SysOp::Stat, b)) return false;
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
  ownBytes_.clear();
  appendedFile_.reset();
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

bool ReportWriter::open(const std::string& path, FileAccess access) {
  reset(path);
  // The path the writer renames to and removes by: a program that changes
  // its directory while it writes still puts the file where it opened it.
  target_ = pathFromCurrentDirectory(path);
  if (!replaceable(target_)) return remember(), false;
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
  if (file_.isOpen()) {
    appendedFile_ = file_.openInfo() ? file_.openInfo() : file_.info();
    if (appendedFile_) formerLength_ = appendedFile_->size;
  }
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

// Where the bytes of an append's last write landed: the system put them at
// the end of the file as it was then, which the file position now follows.
void ReportWriter::noteAppendedBytes() {
  const std::uint64_t stored = file_.storedByLastWrite();
  if (stored == 0) return;
  const std::optional<std::uint64_t> end = file_.position();
  if (!end || *end < stored) return;
  if (!ownBytes_.empty() && ownBytes_.back().start + ownBytes_.back().length == *end - stored) {
    ownBytes_.back().length += stored;
  } else {
    ownBytes_.push_back({*end - stored, stored});
  }
}

void ReportWriter::writePiece() {
  if (!piece_.empty() && !failed_) {
    appended_ = true;
    const bool written = file_.writeAsIs(piece_);
    if (!written) {
      failedWriteSize_ = piece_.size() - addedReturns_;
      remember();
    }
    if (formerLength_) noteAppendedBytes();
    if (!written) setLastError(error_.native);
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
    // An append that did not succeed takes its own bytes back, even when
    // the close that ended the append was the step that failed; a file it
    // created goes when nothing else was written to it.
    cutBackOwnBytes();
    file_.close();
    if (createdByAppend_) {
      const std::optional<FileInfo> now = pathInfo(written_);
      if (now && now->isRegular && now->size == 0 && now->volume == appendedFile_->volume &&
          now->fileIndex == appendedFile_->fileIndex)
        removeFile(written_);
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

// Removes the bytes this run appended from the file, and only those. Other
// runs may have appended to the same file (through links from several
// directories) after and between this run's writes: what they wrote is moved
// down over this run's bytes, and the file is then cut to what is left.
// Bytes that come while they are moved are moved too. The common case, this
// run's bytes at the end, is a cut of the file at its former end through the
// handle of the append. A file that is no longer the one appended to (its
// name was given to another) is left alone, and so is one where a move
// failed: it keeps this run's bytes rather than lose another's.
void ReportWriter::cutBackOwnBytes() {
  if (ownBytes_.empty()) return;
  const std::uint64_t first = ownBytes_.front().start;
  std::uint64_t own = 0;
  for (const Span& span : ownBytes_) own += span.length;
  if (file_.isOpen()) {
    const std::optional<std::uint64_t> size = file_.size();
    if (size && *size == first + own) {
      file_.truncate(first);
      return;
    }
  }
  file_.close();
  File again = File::open(written_, OpenMode::ReadWriteBinary);
  const std::optional<FileInfo> info = again.isOpen() ? again.info() : std::nullopt;
  if (!info || !info->isRegular || info->volume != appendedFile_->volume ||
      info->fileIndex != appendedFile_->fileIndex || info->size < first + own)
    return;
  std::string buffer(kDefaultPieceSize, '\0');
  std::uint64_t to = first;
  // Moves the bytes [from, until) down to `to`; false when a read or write
  // failed.
  const auto moveDown = [&](std::uint64_t from, std::uint64_t until) {
    while (from < until) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(until - from, buffer.size()));
      if (again.readAt(from, buffer.data(), n) != static_cast<std::int64_t>(n) || !again.writeAt(to, buffer.data(), n))
        return false;
      from += n;
      to += n;
    }
    return true;
  };
  std::uint64_t size = info->size;
  for (std::size_t i = 0; i < ownBytes_.size(); ++i) {
    const std::uint64_t from = ownBytes_[i].start + ownBytes_[i].length;
    const std::uint64_t until = i + 1 < ownBytes_.size() ? ownBytes_[i + 1].start : size;
    if (!moveDown(from, until)) return;
  }
  for (;;) {
    const std::optional<std::uint64_t> now = again.size();
    if (!now) return;
    if (*now <= size) break;
    if (!moveDown(size, *now)) return;
    size = *now;
  }
  again.truncate(to);
}

void ReportWriter::discardAndRemoveEarlier() {
  const std::string finalPath = target_;
  discard();
  removeEarlierOutput(finalPath);
}

bool writeWholeReport(const std::string& path, std::string_view text, FileAccess access) {
  ReportWriter writer;
  if (writer.open(path, access) && writer.write(text) && writer.commit()) return true;
  setLastError(writer.error().native);
  return false;
}

}  // namespace platform

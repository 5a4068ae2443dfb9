// The one way the programs write their reports, batches, lists and totals
// files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/interrupt.h"

namespace platform {

// True when both paths name one existing file, however named (a hard link,
// a symbolic link to it): a list given under the name
// of the batch that is made from it, which removing or replacing the batch
// would destroy.
bool isSameFile(const std::string& a, const std::string& b);

// Removes an earlier output of the given name, when a plain file or a link is
// there. Anything else under the name (a directory, a pipe, a device) is left
// alone: the output's open refuses it.
void removeEarlierOutput(const std::string& path);

// A report, batch, list or totals file. Its text is gathered into large
// pieces and each piece goes to the system in one write: the listings run to
// hundreds of thousands of lines. The first failure is remembered; later
// writes then do nothing, and commit() reports it.
//
// open() writes the file aside, under a new temporary name beside the final
// one that it creates itself (never a name that exists), and commit() puts it
// in place whole; until then an earlier file under the final name stays as it
// was, and a writer dropped or discarded removes its temporary file, as does
// the end of the program by a signal or std::terminate (RemoveOnInterrupt).
// Temporaries that runs which were killed left behind never keep an open
// from finding a new name.
// openAppend() adds to the file in place; an append that did not succeed in
// full takes back the bytes this run wrote, and only those: what other runs
// appended to the file meanwhile (a totals file that several directories
// link to) is moved down over them and kept. A symbolic link under the name
// is followed only when it is the user's or root's (File::open).
//
// An output that could not be put in place is refused when it is opened, as
// the system refuses to open such a file for writing: a directory, a pipe or
// device, a file the user may not write, a directory the user may not
// write under the final name, or a file the rename may not replace (in a
// directory with the sticky bit, a file of another user's in a directory of
// another user's).
class ReportWriter {
 public:
  static constexpr std::size_t kDefaultPieceSize = 64 * 1024;

  ReportWriter() = default;
  // Hands text to the system once this many bytes are gathered.
  explicit ReportWriter(std::size_t pieceSize) : pieceSize_(pieceSize) {}
  ~ReportWriter();
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;

  // Creates the temporary file with the access rule. False, with the reason
  // in error() and as the last error, when the output is refused.
  bool open(const std::string& path, FileAccess access = FileAccess::ReadableByEveryone);
  // Opens path for appending (creating it with the access rule). False, with
  // the reason, when it cannot be opened.
  bool openAppend(const std::string& path, FileAccess access = FileAccess::ReadableByEveryone);
  bool isOpen() const { return file_.isOpen(); }

  // Text whose each "\n" is written as "\r\n". False once any write failed.
  bool write(std::string_view text);
  // Bytes written as they are: text whose line ends are already CR LF.
  bool writeAsIs(std::string_view bytes);
  // Hands what is gathered to the system now; false once any write failed.
  bool flush();

  bool failed() const { return failed_; }
  // The first failure of an open, write, close or rename.
  const SystemError& error() const { return error_; }
  // The bytes that were given for the piece whose write failed, counted
  // before their line ends became CR LF.
  std::size_t failedWriteSize() const { return failedWriteSize_; }

  // Writes what is gathered and closes the file; a file written aside is then
  // renamed to its final name. False when any write, the close or the rename
  // failed: nothing of this run is then left under the final name (an
  // append is cut back). A file written aside takes the permissions (and the
  // group, where the user may set it) of the file it replaces, when that file
  // is the user's own.
  bool commit();
  // The first half of commit(), for a run that puts several files in place
  // only once all of them are written: writes what is gathered and closes
  // the file, leaving a file written aside under its temporary name. False,
  // with the output discarded, when a write or the close failed. commit()
  // then only renames it; discard() (or the writer's end) still removes it,
  // or cuts an append back.
  bool close();
  // Drops what was written: removes the temporary file, or cuts an append
  // back (removing the file when the append created it and nothing else was
  // appended to it). The final name is left alone.
  void discard();
  // Discards, and removes an earlier file under the final name too, so that
  // a batch of an earlier run cannot be taken for this one's.
  void discardAndRemoveEarlier();

  const std::string& path() const { return path_; }
  // The file actually written: the temporary file (named from the directory
  // of the open), or the appended one.
  const std::string& temporaryPath() const { return written_; }

 private:
  bool createTemporary();
  void remember();
  void writePiece();
  void reset(const std::string& path);
  void noteAppendedBytes();
  void cutBackOwnBytes();

  // Bytes this run appended, where they landed in the file.
  struct Span {
    std::uint64_t start = 0;
    std::uint64_t length = 0;
  };

  std::size_t pieceSize_ = kDefaultPieceSize;
  File file_;
  std::string path_;     // as the caller named it
  std::string target_;   // the final name, fixed against the directory of the open
  std::string written_;
  bool aside_ = false;
  FileAccess access_ = FileAccess::ReadableByEveryone;
  bool closed_ = false;                         // close() ended the writing; commit() is left
  std::optional<RemoveOnInterrupt> temporaryGuard_;   // the temporary file while it exists
  std::optional<std::uint64_t> formerLength_;   // an append's length before the open
  bool appended_ = false;                       // an append has handed bytes to the system
  bool createdByAppend_ = false;                // the append's open made the file
  std::vector<Span> ownBytes_;                  // an append's bytes, in the order written
  std::optional<FileInfo> appendedFile_;        // the file the append opened (its identity)
  std::string piece_;
  std::size_t addedReturns_ = 0;                // carriage returns added to piece_
  bool failed_ = false;
  SystemError error_;
  std::size_t failedWriteSize_ = 0;
};

// Writes a whole file through a ReportWriter: aside, then put in place once
// all of text (each "\n" as "\r\n") is written and the file closed. False,
// with the reason as the last error, when it could not be written; nothing
// of it is then left.
bool writeWholeReport(const std::string& path, std::string_view text,
                      FileAccess access = FileAccess::ReadableByEveryone);

}  // namespace platform

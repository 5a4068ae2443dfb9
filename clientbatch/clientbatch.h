// Client batches from the programs' side: a batch written and started, and
// the wait for the client's work file.
//
// A client-driven program runs its batch end to end with runClientBatch:
//
//   clientbatch::ClientBatch batch{"treecount.bat", command, "treecount.$$$", directory, wait};
//   batch.generating = "\nGenerating treecount.bat"; ...
//   clientbatch::ClientBatchResult run = clientbatch::runClientBatch(batch, out, err);
//   switch (run.end) { ... the program's own message and exit code for each failure }
//   listing.attach(std::move(run.workFile));
//
// The batch and the work file of an earlier run go first, so a listing left
// from it is never read as this run's; one that cannot be removed (another
// user's in a shared directory, a directory) refuses the run before its
// batch is written, with a line on the error console naming it. The batch
// is written whole (platform::writeWholeReport: under a temporary name,
// renamed into place once closed), and its text, checked in memory, is what
// is started. The wait sleeps for the interval through
// platform::sleepMilliseconds (so tests replace it through the clock seam),
// prints the mark and tries to open the work file; while the batch is still
// running the file counts as not yet openable, so a listing is never read
// half written. Once it has ended, the work file is read only when it is a
// regular file of the running user's, opened without following a link and
// without waiting; anything else under its name ends the run. A batch that
// ended with a failing status and left its work file empty or absent gave
// no listing (a real listing is never empty): the run ends with a line that
// gives the status, as for a batch that could not be run. There is no
// time-out: a batch that ended with success without writing its work file
// keeps the program waiting until it is stopped, with one warning on the
// error console.
//
// A batch that holds a password is guarded by a PasswordBatch for as long
// as it may exist: it is written readable by its owner alone from the moment
// it is created, and it is removed when the guard ends, however the run
// ends, and when the program is interrupted. Its temporary is its writer's
// (platform::ReportWriter), which removes it on every end, an interrupt
// included.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "clientbatch/batchtext.h"
#include "platform/batch.h"
#include "platform/file.h"
#include "platform/interrupt.h"

namespace clientbatch {

// How a program waits for a work file; each program keeps its own.
struct WaitSettings {
  std::uint32_t intervalMilliseconds = 5000;
  const char* mark = ".";
  bool readWrite = false;    // open the work file for reading and writing ("r+")
  bool sizeStable = false;   // end only when the size equals the size at the previous open
};

// The guard of a file that holds a password: a client batch, removed when
// the guard ends and when the program is interrupted; or a batch handed to
// the administrator (lockedlist's unco.bat), which stays. Either is written
// owner-only (batchAccess), and its writer removes its temporary, so an
// interrupted or failed run never leaves one half written.
class PasswordBatch {
 public:
  enum class End { Removed, HandedOver };
  // path should be absolute (the current directory may differ when an
  // interrupt comes) or relative to the current directory of the whole run.
  explicit PasswordBatch(const std::string& path, End end = End::Removed);
  ~PasswordBatch();
  PasswordBatch(const PasswordBatch&) = delete;
  PasswordBatch& operator=(const PasswordBatch&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  End end_;
  std::optional<platform::RemoveOnInterrupt> onInterrupt_;
};

// The access rule of a batch: owner-only when a guard holds it.
inline platform::FileAccess batchAccess(const PasswordBatch* secret) {
  return secret != nullptr ? platform::FileAccess::OwnerOnly : platform::FileAccess::ReadableByEveryone;
}

// Removes a file of the run; true when it is gone afterwards (also when it
// was never there).
bool removeRunFile(const std::string& path);

// Starts the batch of `text`, which the program has written to `batchName`
// (a file in `directory`, which is also the directory the batch runs in),
// holding `lock` (the directory's, or none) while it runs: the text is
// checked and run as it is, never read back from the file.
// Nonzero when it was started, with `batch` then tracking it; 0 when it was
// not, after one line on `err` that says why (a refused line, the client
// setting missing or unusable).
int startBatch(const std::string& batchName, std::string_view text, const std::string& directory, std::ostream& err,
               platform::RunningBatch& batch, const platform::FileLock* lock = nullptr);

// Waits for the work file (a path relative to the current directory, or
// absolute) and returns it open at its start. `batch` is the batch that
// writes it, or null when nothing was started: the file is then an input
// that must be a regular file, and one that is not (a pipe, a device) ends
// the wait at once with the file not open and lastError() saying why. With
// a batch, the wait ends with the file not open, after one line on `err`,
// when the batch has ended failing and wrote nothing, or when what stands
// under the name is not a regular file of the running user's.
platform::File waitForWorkFile(const std::string& workFile, const WaitSettings& settings, std::ostream& out,
                               std::ostream& err, platform::RunningBatch* batch);

// One client batch of a program, run end to end.
struct ClientBatch {
  std::string batchName;   // written relative to the current directory, started in `directory`
  std::string text;        // the batch's lines
  std::string workFile;    // what the client writes, relative to the current directory
  std::string directory;   // where the batch runs
  const platform::FileLock* directoryLock = nullptr;   // the directory's lock, which the batch holds too
  WaitSettings wait;
  // The program's console lines, printed as they stand: before the batch is
  // written, once it is written (before it is started), and once started
  // (before the first turn of the wait); and the line for each failure.
  std::string generating;
  std::string executing;
  std::string waiting;
  std::string notWritten;
  std::string notStarted;
};

enum class ClientBatchEnd {
  WorkFileOpened,   // the client wrote its work file: it is open at its start
  NotWritten,       // the batch could not be written; nothing was started
  NotStarted,       // the batch could not be run (one line on err says why): it was not
                    // started, or a file under its work file's name could not be removed,
                    // or it ended failing without writing its work file, or what it left
                    // there is not a regular file of the running user's
                    // each failure after its line on out
};

struct ClientBatchResult {
  ClientBatchEnd end = ClientBatchEnd::NotWritten;
  platform::File workFile;
};

// Removes the batch and the work file of an earlier run, writes the batch,
// starts it and waits for its work file, printing the program's lines
// between the steps and its line for a failure. `secret`, when given, guards the batch (its path is the
// batch's): the batch is written owner-only, and the guard removes it.
ClientBatchResult runClientBatch(const ClientBatch& batch, std::ostream& out, std::ostream& err,
                                 const PasswordBatch* secret = nullptr);

}  // namespace clientbatch

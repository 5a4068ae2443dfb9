// Client batches from the programs' side: checking the texts that go into a
// batch, starting a written batch, and waiting for the client's work file.
//
// A program of this subsystem (and dropbatch, which waits for its own input
// the same way without starting anything) goes through these steps:
//
//   if (!isBatchSafe(projectPath)) ... refuse the argument before writing;
//   ... write "<program>.bat" with platform::ReportWriter and commit it;
//   platform::RunningBatch batch;
//   if (!runBatchFile("treecount.bat", workingDirectory, err, batch)) ... exit code;
//   out << "\nWaiting for Vault";
//   platform::LineReader listing;
//   listing.attach(waitForWorkFile("treecount.$$$", kTreecountWait, out, err, &batch));
//
// The wait sleeps for the interval through platform::sleepMilliseconds (so
// tests replace it through the clock seam), prints the mark and tries to
// open the work file; while the batch is still running the file counts as
// not yet openable, so a listing is never read half written. There is no
// time-out: a client that never writes its work file keeps the program
// waiting until it is stopped, with one warning on the error console once
// the batch has ended without writing it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/batch.h"
#include "platform/file.h"

namespace clientreports {

struct WaitSettings {
  std::uint32_t intervalMilliseconds = 5000;
  const char* mark = ".";
  bool readWrite = false;    // open the work file for reading and writing ("r+")
  bool sizeStable = false;   // end only when the size equals the size at the previous open
};

inline constexpr WaitSettings kTreecountWait{50000, ">", false, false};
inline constexpr WaitSettings kAccessscanListingWait{5000, ".", false, false};
inline constexpr WaitSettings kAccessscanHistoryWait{5000, ".", false, true};
inline constexpr WaitSettings kLockedlistWait{25000, ".", true, false};
inline constexpr WaitSettings kTrashlistWait{5000, ".", false, false};
inline constexpr WaitSettings kDropbatchWait{5000, ".", false, false};

// The control characters that a batch text is refused for, besides the
// double quote: CR, LF and NUL, which end or cut a batch line; or every
// control character (below blank, and DEL), for the batches written for the
// administrator.
enum class RefusedControls { LineBreaksAndNul, All };
// True when text can stand inside a double-quoted word of a batch line:
// it holds no double quote and none of the refused control characters.
bool isBatchSafe(std::string_view text, RefusedControls refused = RefusedControls::LineBreaksAndNul);
// True when text can stand as an unquoted word of a batch line: besides
// what isBatchSafe refuses, it holds no blank or tab and none of & | < > ^.
bool isBatchWordSafe(std::string_view text);
// Text for a batch that the command interpreter runs, which expands "%"
// everywhere on a line and treats & | < > ^ ( ) as its own outside double
// quotes. Inside a double-quoted argument: every "%" doubled. Unquoted (an
// argument or echoed text): "%" doubled, and & | < > ^ ( ) each preceded by
// "^".
std::string quotedCommandText(std::string_view text);
std::string unquotedCommandText(std::string_view text);
// The text as an error line shows it: CR, LF and NUL written as <CR>, <LF>
// and <NUL>, so a refused text is seen whole on one line.
std::string visibleText(std::string_view text);
// The console line that refuses a project path isBatchSafe refuses (with
// its leading line end, without a trailing one).
std::string unsafeProjectPathMessage(std::string_view projectPath);

// Writes a batch whole: under a temporary name first, renamed into place
// once every line is written and the file closed. OwnerOnly for a batch
// that holds a password. False when it could not be written.
bool writeBatch(const std::string& path, const std::string& text,
                platform::FileAccess access = platform::FileAccess::ReadableByEveryone);

// Removes a file of the run; true when it is gone afterwards (also when it
// was never there).
bool removeRunFile(const std::string& path);

// Starts the batch `batchName` (a file in `directory`, which is also the
// directory the batch runs in). Nonzero when it was started, with `batch`
// then tracking it; 0 when it was not, after one line on `err` that says why
// (a refused line, the client setting missing or unusable).
int runBatchFile(const std::string& batchName, const std::string& directory, std::ostream& err,
                 platform::RunningBatch& batch);

// Waits for the work file (a path relative to the current directory, or
// absolute) and returns it open at its start. `batch` is the batch that
// writes it, or null when nothing was started.
platform::File waitForWorkFile(const std::string& workFile, const WaitSettings& settings, std::ostream& out,
                               std::ostream& err, platform::RunningBatch* batch);

}  // namespace clientreports

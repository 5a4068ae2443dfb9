// lockedlist: every checked-out file of a database with its user and date,
// marking the users missing from the database's user file um.dat, and
// unco.bat, the undo-checkout commands for those users' check-outs, for the
// administrator to run (the program never starts it). The client writes its
// recursive status listing through lockedlist.bat into lockedlist.$$$; the
// report is lockedlist.txt.
//
// The password written into the undo-checkout commands comes from the
// setting VAULT_UNDO_CHECKOUT_PASSWORD (default "wren"). unco.bat is created
// readable by its owner only, and a run that ends before it is in place
// leaves no part of it behind.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "runsupport/program.h"

namespace clientreports {

enum LockedlistExit : int {
  kLockedlistCompleted = 0,
  kLockedlistUsage = 1,
  kLockedlistUserFileNotOpened = 2,
  kLockedlistUserFileBuffer = 3,      // kept for calling batches; memory is not fixed in size
  kLockedlistUserFileNotRead = 4,     // also: um.dat whose records cannot be read
  kLockedlistUserTableFull = 5,
  kLockedlistBatchNotWritten = 6,
  kLockedlistNotStarted = 7,
  kLockedlistReportNotWritten = 8,
  kLockedlistUndoBatchNotWritten = 9,
};

inline constexpr int kUserTableRows = 1024;   // row 0 is the totals row: 1023 users
inline constexpr char kUndoPasswordSetting[] = "VAULT_UNDO_CHECKOUT_PASSWORD";
inline constexpr char kDefaultUndoPassword[] = "wren";

// A check-out line of the client's recursive status listing, taken apart by
// its columns.
// Views into the line read and into the listing's state: valid until the
// next line is read.
struct StatusCheckout {
  std::string_view date;        // the 8 characters from two before the date's first slash
  std::string_view fileField;   // columns 0 to 18 as they stand, blanks included
  std::string_view user;        // the user's column (20 to 33) up to its first blank
  std::string_view project;     // the project of the header above it; empty below a broken one
  bool projectKnown = true;     // false below a header that could not be completed
};

// What one line of the status listing holds.
struct StatusLine {
  bool noFiles = false;   // the client found nothing checked out: the listing ends here
  // A header broken over lines that this line shows to be cut short (a
  // check-out line follows it): it names no project.
  std::optional<std::string> droppedHeader;
  std::optional<StatusCheckout> checkout;
};

// What the status listing carries from line to line: the current project
// and a header the client broke over more than one line.
struct StatusListingState {
  std::string project;
  std::string brokenHeader;
  bool inBrokenHeader = false;
  bool projectKnown = true;
};

// Reads one line of the status listing (its line end removed).
StatusLine readStatusLine(StatusListingState& state, const std::string& line);
// At the listing's end: the broken header it ends in, which names no project.
std::optional<std::string> endStatusListing(StatusListingState& state);

// The unco.bat line that undoes one check-out, with its line end; nothing
// when the path, the user or the password cannot be carried by a batch line
// (a double quote, CR, LF or NUL anywhere, a blank in the user or the
// password).
std::optional<std::string> undoCheckoutLine(const std::string& path, const std::string& user,
                                            const std::string& password);

int runLockedlist(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const std::string& workingDirectory, const runner::WorkingDirectoryLock& lock);

// The program as its main and its tests run it.
inline constexpr runner::Program kLockedlistProgram{.word = "lockedlist", .version = "1.4", .secondRun = runner::SecondRun::Refused, .secondRunCode = kLockedlistBatchNotWritten, .runWithLock = runLockedlist};

}  // namespace clientreports

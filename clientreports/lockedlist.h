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

// The logon names of um.dat's user records, in record order: the HU
// record's count of UU records behind it. Nothing when the bytes do not
// hold that many whole user records.

// The unco.bat line that undoes one check-out, with its line end; nothing
// when the path, the user or the password cannot be carried by a batch line
// (a double quote, CR, LF or NUL anywhere, a blank in the user or the
// password).
std::optional<std::string> undoCheckoutLine(const std::string& path, const std::string& user,
                                            const std::string& password);

int runLockedlist(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const std::string& workingDirectory);

// The program as its main and its tests run it.
inline constexpr runner::Program kLockedlistProgram{.word = "lockedlist", .run = runLockedlist, .version = "1.4", .secondRun = runner::SecondRun::Refused, .secondRunCode = kLockedlistBatchNotWritten};

}  // namespace clientreports

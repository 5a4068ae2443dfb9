// wipebatch: turns the deleted-items list of trashlist (trashlist.txt) into
// the batch purge.bar, one client purge command per deleted project or file,
// for the administrator to review and run.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "listingtools/listline.h"
#include "runsupport/program.h"

namespace listingtools {

enum WipebatchExit : int {
  kWipebatchWritten = 0,
  kWipebatchUsage = 0,         // no list named, more than one argument, or a help request
  kWipebatchListFailed = 1,    // the list cannot be opened or read
  kWipebatchBatchFailed = 2,   // purge.bar cannot be created or written
  kWipebatchUnsafePath = 3,    // an item path holds a double quote or a control character
};

// Reads one line of the list of deleted items (its line end removed): an
// item is "P" or "F" and two blanks before its path; any other line is
// passed over.
ListLine readPurgeListLine(std::string_view line);

// The batch line that purges the item at path, with its line end.
std::string purgeLine(std::string_view path);

int runWipebatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const std::string& workingDirectory);

// The program as its main and its tests run it.
inline constexpr runner::Program kWipebatchProgram{.word = "wipebatch", .run = runWipebatch, .consoleFailureCode = kWipebatchBatchFailed, .version = "1.4", .secondRun = runner::SecondRun::Refused, .secondRunCode = kWipebatchBatchFailed};

}  // namespace listingtools

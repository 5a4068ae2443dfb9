// wipebatch: turns the deleted-items list of trashlist (trashlist.txt) into
// the batch purge.bar, one client purge command per deleted project or file,
// for the administrator to review and run.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "runsupport/program.h"

namespace listingtools {

enum WipebatchExit : int {
  kWipebatchWritten = 0,
  kWipebatchUsage = 0,         // no list named, more than one argument, or a help request
  kWipebatchListFailed = 1,    // the list cannot be opened or read
  kWipebatchBatchFailed = 2,   // purge.bar cannot be created or written
  kWipebatchUnsafePath = 3,    // an item path holds a double quote or a control character
};

int runWipebatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const std::string& workingDirectory);

// The program as its main and its tests run it.
inline constexpr runner::Program kWipebatchProgram{.word = "wipebatch", .run = runWipebatch, .consoleFailureCode = kWipebatchBatchFailed, .version = "1.4", .secondRun = runner::SecondRun::Refused, .secondRunCode = kWipebatchBatchFailed};

}  // namespace listingtools

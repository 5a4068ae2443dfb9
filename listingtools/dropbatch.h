// dropbatch: writes the batch ssdel.bar that deletes a list of projects
// with the client, one after the other, recording each outcome in
// results.txt. The list (one project path per line, children before their
// parents) is waited for until it can be opened; the batch is only written,
// for the administrator to review and run.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "listingtools/listline.h"
#include "runsupport/program.h"

namespace listingtools {

enum DropbatchExit : int {
  kDropbatchWritten = 0,
  // No argument or a help word (usage text), a list name no file can have,
  // ssdel.bar cannot be created or written, or a project path holds a double
  // quote or a control character.
  kDropbatchFailed = -1,
};

// Reads one line of the delete list (its line end removed): an empty line
// is passed over, any other is a project path.
ListLine readDeleteListLine(std::string_view line);

// The block of batch lines that deletes one project. Its three labels are
// formed from the block number: "<K>100" and "<K>1" inside the block, and
// "<K+1>", which ends it and is where the next block begins.
std::string deleteBlock(std::string_view path, int block);

int runDropbatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const std::string& workingDirectory);

// The program as its main and its tests run it.
inline constexpr runner::Program kDropbatchProgram{.word = "dropbatch", .run = runDropbatch, .consoleFailureCode = kDropbatchFailed, .version = "1.4", .secondRun = runner::SecondRun::Refused, .secondRunCode = kDropbatchFailed};

}  // namespace listingtools

// accessscan: the projects of a tree that a user of the database cannot
// reach (or, with -RY, those the user can). The client lists the tree
// (accessscan.bat into accessscan.$$1); then, logged on as the user, it
// runs one history command for each project without files (accessscan.bat
// written anew, into accessscan.$$2), and a project whose path ends one of
// the client's lines is refused to the user. The report is accessscan.txt.
//
// The second batch holds the user's password: accessscan.bat is created
// readable by its owner only and removed on every way out of the run,
// interrupts included.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "runsupport/program.h"

namespace clientreports {

enum AccessscanExit : int {
  kAccessscanWritten = 0,
  kAccessscanBatchNotRemoved = 242,
  kAccessscanHistoryNotRemoved = 243,
  kAccessscanListingNotRemoved = 244,
  kAccessscanReportNotWritten = 245,
  kAccessscanHistoryUnended = 246,
  kAccessscanHistoryNotStarted = 247,
  kAccessscanHistoryBatchNotWritten = 248,   // also: a listed project path a batch line cannot carry
  kAccessscanTableFull = 249,
  kAccessscanNoColon = 250,                  // also: a work file that cannot be read to its end
  kAccessscanListingNotStarted = 251,
  kAccessscanListingBatchNotWritten = 252,
  kAccessscanUsage = 253,                    // also: a path or user text a batch line cannot carry
  kAccessscanNotVaultPath = 254,
  kAccessscanNoComma = 255,
};

// The project path that a line of the history output names: the text from
// its first "$"; nothing for a line without one.
std::optional<std::string_view> historyProjectPath(std::string_view line);

int runAccessscan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const std::string& workingDirectory, const runner::WorkingDirectoryLock& lock);

// The program as its main and its tests run it.
inline constexpr runner::Program kAccessscanProgram{.word = "accessscan", .version = "1.5", .secondRun = runner::SecondRun::Refused, .secondRunCode = kAccessscanListingBatchNotWritten, .runWithLock = runAccessscan};

}  // namespace clientreports

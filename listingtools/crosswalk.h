// crosswalk: turns the client's physical listing physical.txt (made
// beforehand with "ss physical $/ -r -ophysical.txt") into the concordance
// day report physical.<Ddd> (each project and file: physical name and path)
// and appends one totals line to physical.tot.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "runsupport/program.h"

namespace listingtools {

enum CrosswalkExit : int {
  kCrosswalkConverted = 0,
  kCrosswalkUsage = 1,            // an argument was given
  kCrosswalkReportFailed = 255,   // the day report cannot be created or written
  kCrosswalkInputFailed = 254,    // physical.txt cannot be opened or read
  kCrosswalkTotalsFailed = 253,   // physical.tot cannot be opened or appended to
};

// The program: no arguments; works in the current directory (the runner
// makes workingDirectory current).
// An item of the physical listing: a project or a file, its physical name
// and its path in the tree.
struct PhysicalItem {
  bool project = false;
  std::string physical;
  std::string path;
};

// Reads a physical listing line by line: nextLine gives each line (its line
// end removed) and false at the end. Blocks are separated by an empty
// line; a block begins with a project's pair of lines ("NAME PHYSICAL",
// then "PATH:") or goes on with file lines ("NAME PHYSICAL"). Each item goes
// to onItem; each line passed over goes to onSkipped with its number (from
// 1) and why.
void readPhysicalListing(const std::function<bool(std::string&)>& nextLine,
                         const std::function<void(const PhysicalItem&)>& onItem,
                         const std::function<void(int, const char*)>& onSkipped);

int runCrosswalk(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const std::string& workingDirectory);

// The program as its main and its tests run it.
inline constexpr runner::Program kCrosswalkProgram{.word = "crosswalk", .run = runCrosswalk, .consoleFailureCode = kCrosswalkReportFailed, .version = "1.7", .secondRun = runner::SecondRun::Refused, .secondRunCode = kCrosswalkReportFailed};

}  // namespace listingtools

// spacewatch: prints the free space, used space and capacity of one drive in
// a chosen unit and compares the free space with an optional threshold.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "runsupport/program.h"

namespace winutils {

enum SpacewatchExit : int {
  kSpacewatchAbove = 0,         // free space above the threshold, or no threshold
  kSpacewatchBelow = 1,         // at or below it
  kSpacewatchUsage = 2,         // the usage text is printed
  kSpacewatchNoDrive = 3,       // the drive cannot be made current
  kSpacewatchQueryFailed = 4,   // the free-space query failed
};

// Runs the command with its arguments (the command word excluded) in the
// working directory, which the runner makes current and gives back
// afterwards (making a drive current changes it); all output goes to `out`,
// `err` is not used. Returns one of SpacewatchExit.
int runSpacewatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const std::string& workingDirectory);

// The program as its main and its tests run it.
inline constexpr runner::Program kSpacewatchProgram{.word = "spacewatch", .run = runSpacewatch, .version = "1.4"};

}  // namespace winutils

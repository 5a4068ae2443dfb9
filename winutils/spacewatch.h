// spacewatch: prints the free space, used space and capacity of one drive in
// a chosen unit and compares the free space with an optional threshold.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "runsupport/program.h"

namespace winutils {

// Runs the command with its arguments (the command word excluded); all
// output goes to `out`, `err` is not used. Returns the exit code: 0 free
// space above the threshold (or no threshold), 1 at or below it, 2 a usage
// error, 3 a drive that cannot be made current, 4 a failed free-space query.
int runSpacewatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const std::string& workingDirectory);

}  // namespace winutils

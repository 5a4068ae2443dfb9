// foldermeter: counts the files of one directory (optionally with all its
// subdirectories), adds up their sizes and writes a verdict against a
// threshold in megabytes into foldermeter.txt in the working directory.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "runsupport/program.h"

namespace winutils {

// Runs the command with its arguments (the command word excluded). Nothing
// goes to `out` but the usage text; `err` is not used. Returns the exit code:
// 0 under the threshold, 1 at or over it and on every failure.
int runFoldermeter(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const std::string& workingDirectory);

}  // namespace winutils

// foldermeter: counts the files of one directory (optionally with all its
// subdirectories), adds up their sizes and writes a verdict against a
// threshold in megabytes into foldermeter.txt in the working directory.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "runsupport/program.h"

namespace winutils {

enum FoldermeterExit : int {
  kFoldermeterUnder = 0,          // the total is under the threshold
  kFoldermeterOverOrFailed = 1,   // at or over it, and every failure (usage, report, directory)
};

// Runs the command with its arguments (the command word excluded) in the
// working directory, which the runner makes current. Nothing goes to `out`
// but the usage text; `err` is not used. Returns one of FoldermeterExit.
int runFoldermeter(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const std::string& workingDirectory);

// The program as its main and its tests run it.
inline constexpr runner::Program kFoldermeterProgram{.word = "foldermeter", .run = runFoldermeter, .version = "1.4", .secondRun = runner::SecondRun::Refused, .secondRunCode = kFoldermeterOverOrFailed};

}  // namespace winutils

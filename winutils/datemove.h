// datemove: moves one file to a new name that carries today's date in place
// of the DATESTRING of the target (name_DATESTRING.ext), never replacing an
// existing file.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "runsupport/program.h"

namespace winutils {

// Codes of buildDatedFileName; 0 is success.
enum DatedNameCode {
  datedNameOk = 0,
  datedNameNoDot = 10,           // the target holds no "."
  datedNameNoUnderscore = 11,    // no "_" before the last "."
  datedNameTooShort = 12,        // DATESTRING shorter than 6 characters
  datedNameBadSpecifiers = 13,   // not exactly one month, one day and one year specifier
};

// Replaces the special characters of the target's file name (the part after
// the last path separator) and deletes every "^" from it. A target without a
// separator is left as it is.
void sanitizeTargetName(std::string& target);

// Forms the new name from the target and the current local date; returns
// one of the codes above.
int buildDatedFileName(const std::string& target, std::string& newName);

enum DatemoveExit : int {
  kDatemoveMoved = 0,
  kDatemoveBadParameters = 1,   // the usage text is printed
  kDatemoveMoveFailed = 2,
  kDatemoveBadTarget = 3,       // the target's DATESTRING or name is invalid
};

// Runs the command with its arguments (the command word excluded) in the
// working directory, which the runner makes current; all output goes to
// `out`, `err` is not used. Returns one of DatemoveExit.
int runDatemove(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const std::string& workingDirectory);

// The program as its main and its tests run it.
inline constexpr runner::Program kDatemoveProgram{.word = "datemove", .run = runDatemove, .version = "1.1"};

}  // namespace winutils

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

// Runs the command with its arguments (the command word excluded); all
// output goes to `out`, `err` is not used. Returns the exit code: 0 moved,
// 1 invalid parameters, 2 the move failed, 3 invalid date specifiers.
int runDatemove(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const std::string& workingDirectory);

}  // namespace winutils

// guardswitch: shows, enables or disables the project security of a
// database, the flag byte at offset 12 of rights.dat. It is the only program
// of the suite that writes into a database file, and it writes that one byte
// only, in place: the file keeps its owner, permissions and open handles.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "runsupport/program.h"

namespace rights {

// The exit codes, one per row of the result table; each failure prints
// "ERROR <code> <text>".
enum GuardswitchExit : int {
  kGuardswitchSuccess = 0,
  kGuardswitchRightsFileNotFound = 1,     // missing, not a plain file, or not openable as needed
  kGuardswitchPositionFailed = 2,         // kept in the table; the flag is read at its offset without positioning
  kGuardswitchInvalidArgument = 3,        // usage text printed
  kGuardswitchFlagInvalid = 4,            // the flag byte is neither 0 nor 1
  kGuardswitchFlagReadFailed = 5,         // the file is shorter than 14 bytes or cannot be read
  kGuardswitchFlagWriteBackFailed = 6,    // the write, its flush, its read-back or the close failed
};

// Runs the command: args[0] is the action (only its first letter counts:
// S status, E enable, D disable, in either case), args[1] the data folder;
// further arguments are ignored. Everything goes to `out`.
int runGuardswitch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const std::string& workingDirectory);

// The program as its main and its tests run it.
inline constexpr runner::Program kGuardswitchProgram{.word = "guardswitch", .run = runGuardswitch, .version = "1.4"};

}  // namespace rights

// scratchcheck: tells which users of a database server have a temporary-path
// setting. Every folder under the server's users directory holds a user's
// ss.ini; each is read for a display name and a "Temp_Path" line, and the
// verdict goes into scratchcheck.log in the working directory, with a
// console line for every user without the setting.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "runsupport/program.h"

namespace journalreports {

enum ScratchcheckExit : int {
  kScratchcheckDone = 0,     // also the usage text without an argument
  kScratchcheckFailed = -1,  // um.dat cannot be opened, the users directory cannot be
                            // entered, or scratchcheck.log cannot be written
};

// Runs the command with its arguments (the command word excluded); all
// output goes to `out`, `err` is not used. Returns a ScratchcheckExit code.
int runScratchcheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    const std::string& workingDirectory);

// What a user's ss.ini tells: the user's display name, and whether it holds
// a temporary-path setting.
struct IniReading {
  std::optional<std::string> displayName;
  bool tempPath = false;
};

// Reads one line of ss.ini (its line end removed) for the user whose folder
// name in capitals is upperName. The display name is taken from the first
// line that holds upperName: upperName and the letters that follow it, in
// lower case. A line that holds "Temp_Path" is the setting. True when the
// rest of the file need not be read.
bool readIniLine(IniReading& reading, const std::string& upperName, const std::string& line);

// The program as its main and its tests run it.
inline constexpr runner::Program kScratchcheckProgram{.word = "scratchcheck", .run = runScratchcheck, .consoleFailureCode = kScratchcheckFailed, .version = "1.2", .secondRun = runner::SecondRun::Refused, .secondRunCode = kScratchcheckFailed};

}  // namespace journalreports

// grantlist: who may do what in a database. Lists every user of um.dat with
// the projects rights.dat grants them and the rights on each, then only the
// users with destroy rights, then every project to which rights have been
// granted with its number of users. Each project shows its physical name,
// its logical path and whether it is deleted, missing or damaged. Everything
// goes to the console and into grantlist.txt in the working directory.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "runsupport/program.h"

namespace rights {

// The exit codes. A failure that ends the run exits with 255 + its info
// code (the named ones below, or 255 + the record reader's code for a user
// record that cannot be read).
enum GrantlistExit : int {
  kGrantlistSuccess = 0,
  kGrantlistReportWriteFailed = 250,   // grantlist.txt was created but could not be written completely
  kGrantlistUsage = 254,               // not exactly one argument
  kGrantlistUserFileOpen = 248,        // um.dat
  kGrantlistRightsFileOpen = 247,      // rights.dat
  kGrantlistNamesFileOpen = 246,       // names.dat
  kGrantlistUserFilePosition = 236,    // um.dat cannot be positioned at its start
  kGrantlistHeaderRecordRead = 225,    // the HU record of um.dat
  kGrantlistUserRecordShort = 224,     // a user record too short for its fields
  kGrantlistRightsChainDamaged = 223,  // a user's chain loops or a block names more entries than it holds
  kGrantlistRightsBlockPosition = 235, // rights.dat cannot be positioned at a rights block
  kGrantlistRightsBlockRead = 234,     // a rights block lies (partly) beyond the end of rights.dat
};

// Runs the command: args holds exactly the data directory.
int runGrantlist(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const std::string& workingDirectory);

// The program as its main and its tests run it.
inline constexpr runner::Program kGrantlistProgram{.word = "grantlist", .run = runGrantlist, .consoleFailureCode = kGrantlistReportWriteFailed, .version = "1.6", .secondRun = runner::SecondRun::Refused, .secondRunCode = kGrantlistReportWriteFailed};

}  // namespace rights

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
enum class GrantlistExit : int {
  Success = 0,
  ReportWriteFailed = 250,   // grantlist.txt was created but could not be written completely
  Usage = 254,               // not exactly one argument
  UserFileOpen = 248,        // um.dat
  RightsFileOpen = 247,      // rights.dat
  NamesFileOpen = 246,       // names.dat
  UserFilePosition = 236,    // um.dat cannot be positioned at its start
  HeaderRecordRead = 225,    // the HU record of um.dat
  UserRecordShort = 224,     // a user record too short for its fields
  RightsChainDamaged = 223,  // a user's chain loops or a block names more entries than it holds
  RightsBlockPosition = 235, // rights.dat cannot be positioned at a rights block
  RightsBlockRead = 234,     // a rights block lies (partly) beyond the end of rights.dat
};

// Runs the command: args holds exactly the data directory.
int runGrantlist(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const std::string& workingDirectory);

}  // namespace rights

// itemfind: translates one database item between its logical path, its
// physical name and its file number.
//
//   itemfind item PathToVaultDataDirectory
//
// The item is a logical path ("$/Src/main.c", "$\Src\main.c"), a physical
// name of eight letters, a file number in hexadecimal with "0x", or a
// decimal file number. A logical path is walked from the root with a trail
// of what it resolves; a physical name or number is looked up in the item's
// log files. The three names are printed; a walk that fails, or that meets a
// deleted item, prints the status message instead and ends with the code
// that the status gives.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "runsupport/program.h"

namespace itemfind {

enum ItemfindExit : int {
  kItemfindResolved = 0,              // the three names printed
  kItemfindSpecificallyDeleted = 3,   // a deleted file on the path
  kItemfindLogicallyDeleted = 4,      // an item that is or lies in a deleted project
  kItemfindBothDeleted = 5,           // both
  kItemfindUsage = 254,           // usage text shown (also a number out of range)
  kItemfindNoRightsFile = 247,    // rights.dat cannot be opened
  kItemfindNoNamesFile = 246,     // names.dat cannot be opened
  // 255 + the status code for a walk that failed (214 to 253)
};

int runItemfind(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const std::string& workingDirectory);

// The program as its main and its tests run it.
inline constexpr runner::Program kItemfindProgram{.word = "itemfind", .run = runItemfind, .version = "1.6"};

}  // namespace itemfind

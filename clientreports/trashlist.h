// trashlist: the projects and files of a database that are deleted but not
// yet purged. The client lists the deleted items of the whole tree through
// trashlist.bat into trashlist.$$$; the list trashlist.txt ("P" and "F"
// lines) is the input of wipebatch. Both the batch and the work file are
// removed at the start of a run and after a complete one.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "runsupport/program.h"

namespace clientreports {

enum TrashlistExit : int {
  kTrashlistWritten = 0,
  kTrashlistUsage = 1,
  kTrashlistBatchNotRemoved = 250,
  kTrashlistWorkFileNotRemoved = 251,
  kTrashlistListNotWritten = 252,
  kTrashlistNotStarted = 254,
  kTrashlistBatchNotWritten = 255,
};

// An item of the client's listing of deleted items: a project ("P") or a
// file ("F"), with its path below the project whose header it follows.
struct DeletedItem {
  bool project = false;
  std::string path;
};

// Reads one line of the deleted listing (its line end removed). A header
// "PATH:" makes PATH the current project and lists nothing; empty lines and
// the client's counts and "No items found under" lines list nothing either.
// Fills item and says true when the line lists an item; item's room is kept
// from line to line.
bool readDeletedLine(std::string& project, const std::string& line, DeletedItem& item);

int runTrashlist(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const std::string& workingDirectory, const runner::WorkingDirectoryLock& lock);

// The program as its main and its tests run it.
inline constexpr runner::Program kTrashlistProgram{.word = "trashlist", .version = "1.4", .secondRun = runner::SecondRun::Refused, .secondRunCode = kTrashlistBatchNotWritten, .runWithLock = runTrashlist};

}  // namespace clientreports

// treecount: every project of one project tree with the number of files it
// holds, drawn as an indented tree, and (given the directory of the
// database's journal) the months of the last twelve in which each project
// was used. The client lists the tree through treecount.bat into
// treecount.$$$; the report is treecount.txt, echoed on the console. All
// three files are in the working directory; the batch and the work file
// stay there until the next run deletes them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "clientreports/treelisting.h"
#include "runsupport/program.h"

namespace clientreports {

enum TreecountExit : int {
  kTreecountWritten = 0,
  kTreecountReportNotWritten = 248,
  kTreecountTableFull = 249,
  kTreecountNoColon = 250,          // also: the listing could not be read to its end
  kTreecountNotStarted = 251,
  kTreecountBatchNotWritten = 252,
  kTreecountUsage = 253,            // also: a project path a batch line cannot carry
  kTreecountNotVaultPath = 254,
  kTreecountJournalNotOpened = 255, // also: the journal could not be read to its end
};

// The tree columns of every entry: for each level from 0 to the entry's
// depth, whether a vertical line (":") passes there.
void drawTreeColumns(ProjectTable& table);

// The project line of an entry: with the journal "%7.1d [map] tree path",
// else "%7.1d path"; with its line end.
std::string projectLine(const ProjectEntry& entry, bool withJournal);

int runTreecount(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const std::string& workingDirectory, const runner::WorkingDirectoryLock& lock);

// The program as its main and its tests run it.
inline constexpr runner::Program kTreecountProgram{.word = "treecount", .version = "1.2", .secondRun = runner::SecondRun::Refused, .secondRunCode = kTreecountBatchNotWritten, .runWithLock = runTreecount};

}  // namespace clientreports

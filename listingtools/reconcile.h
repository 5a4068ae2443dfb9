// reconcile: compares, project by project, the file counts of a tree report
// (treecount.txt) with those of a day report (physical.<Ddd>, in the
// concordance layout of crosswalk or the inventory layout of vaultaudit),
// and writes the projects that differ, with totals, into reconcile.txt.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "runsupport/program.h"

namespace listingtools {

enum ReconcileExit : int {
  kReconcileWritten = 0,
  kReconcileUsage = 253,            // not exactly two arguments
  kReconcileTreeReportFailed = 255, // the tree report cannot be opened or read
  kReconcileDayReportFailed = 254,  // the day report cannot be opened or read
  kReconcileOutputFailed = 252,     // reconcile.txt cannot be created or written
  kReconcileUnendedProject = 251,   // the tree report's last line is a project line without a line end
  kReconcileTableFull = 250,        // more projects than the table holds
};

// The most projects the table holds.
inline constexpr int kReconcileTableLimit = 10000;

int runReconcile(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const std::string& workingDirectory);

// The program as its main and its tests run it.
inline constexpr runner::Program kReconcileProgram{.word = "reconcile", .run = runReconcile, .consoleFailureCode = kReconcileOutputFailed, .version = "1.3", .secondRun = runner::SecondRun::Refused, .secondRunCode = kReconcileOutputFailed};

}  // namespace listingtools

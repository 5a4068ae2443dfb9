// reconcile: compares, project by project, the file counts of a tree report
// (treecount.txt) with those of a day report (physical.<Ddd>, in the
// concordance layout of crosswalk or the inventory layout of vaultaudit),
// and writes the projects that differ, with totals, into reconcile.txt.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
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

// A project line of the tree report (past its header lines): the path from
// its first "$", and the digits of its file count (the first run of digits,
// when a blank follows it somewhere later in the line; otherwise none, a
// count of 0). Nothing for a line without a "$".
struct TreeReportProject {
  std::string_view path;
  std::string_view countDigits;
};
std::optional<TreeReportProject> readTreeReportLine(std::string_view line);

// An item line of the day report (past its title lines): "P" or "F" and a
// blank. A project line without a "$" names no project and counts as
// neither; the legend lines "P=Project" and "F=File" are neither.
enum class DayReportItem { None, Project, File };
struct DayReportLine {
  DayReportItem item = DayReportItem::None;
  std::string_view path;   // a project's path from its first "$"
};
DayReportLine readDayReportLine(std::string_view line);

int runReconcile(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const std::string& workingDirectory);

// The program as its main and its tests run it.
inline constexpr runner::Program kReconcileProgram{.word = "reconcile", .run = runReconcile, .consoleFailureCode = kReconcileOutputFailed, .version = "1.3", .secondRun = runner::SecondRun::Refused, .secondRunCode = kReconcileOutputFailed};

}  // namespace listingtools

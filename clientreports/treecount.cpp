/*
 * Counts the files in each project of one project tree and, when a journal directory is given,
 * shows the months in which each project was used. runTreecount drives the steps in a fixed order:
 * checkArguments opens the journal, listTree has the client list the tree and fills the table,
 * drawTreeColumns works out the vertical lines, readJournal marks the months and writeReport
 * prints the rows. A step that can end the run early returns an optional exit code, and an empty
 * one means go on. The table and the TreecountRun carry the state from step to step.
 */
#include "clientreports/treecount.h"

#include <optional>

#include "clientbatch/clientbatch.h"
#include "clientreports/monthmarks.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/report.h"
#include "platform/text.h"

namespace clientreports {

namespace {

constexpr const char* commandWord = kTreecountProgram.word;
constexpr const char* batchName = "treecount.bat";
constexpr const char* workFileName = "treecount.$$$";
constexpr const char* reportName = "treecount.txt";
// The client's listing of a tree takes long: one ">" every 50 seconds.
constexpr clientbatch::WaitSettings listingWait{50000, ">", false, false};

void printUsage(std::ostream& out) {
  out << runner::usageHeader(kTreecountProgram, ":\n")
      << platform::formatText("\n %s $/VaultPath {PathToVaultTransactionLog} {E}\n", commandWord)
      << "\n The optional 'E' parameter causes indirect accesses to a project"
      << "\n to share files from it to be excluded from the access counts."
      << "\n\n Example:\n"
      << platform::formatText("\n %s \"$/Test Project\"  \"c:\\Program Files\\Vault\\Data\"\n", commandWord)
      << std::flush;
}

// The sentence on indirect accesses moves between the two lists with includeIndirect, so the
// header states which accesses the month map was built from.
std::string reportHeader(const std::string& reportDate, const std::string& projectPath, bool includeIndirect) {
  std::string header = platform::formatText("\n %s", reportDate.c_str());
  header += platform::formatText(" Analysis of Vault Project tree : %s\n", projectPath.c_str());
  header += "\n For valid results you must have full access rights to this tree.";
  header += "\n\n Included in projects used in last 12 months:";
  header += "\n - Checkins, Adds, Deletes, and Destroy operations.";
  if (includeIndirect) header += "\n - Indirect accesses to a project to share files from it.";
  header += "\n\n Excluded from projects used in last 12 months:";
  header += "\n - Read-only Get's.";
  if (!includeIndirect) header += "\n Indirect accesses to a project to share files from it.";
  header += "\n\n   File Last 12 Months  Project";
  header += "\n  Count Project Access\n\n";
  return header;
}

}  // namespace

// Works from the bottom row up, because whether a line passes a row depends on the projects listed
// below it. Each row takes over the columns of the row beneath and marks its own depth; a
// shallower row also blanks the deeper columns, since those lines begin below it. Depths 0, 1, 2,
// 1 give, from the last row up, column 1, then columns 1 and 2, then column 1 alone. Depths index
// the column array unchecked, so they must stay in the range to which readTreeListing clamps them.
void drawTreeColumns(ProjectTable& table) {
  const long n = static_cast<long>(table.size());
  if (n < 1) return;
  ProjectEntry& last = table[static_cast<std::size_t>(n - 1)];
  last.treeColumns[static_cast<std::size_t>(last.depth)] = ':';
  int running = last.depth;
  // Stops at row 1: the first row keeps its blank columns unless it is the only row, which was
  // marked above.
  for (long m = n - 2; m >= 1; --m) {
    ProjectEntry& entry = table[static_cast<std::size_t>(m)];
    entry.treeColumns = table[static_cast<std::size_t>(m + 1)].treeColumns;
    const std::size_t depth = static_cast<std::size_t>(entry.depth);
    // Equal depth needs no branch, since the copied row already has its mark in that column.
    if (entry.depth > running) {
      entry.treeColumns[depth] = ':';
    } else if (entry.depth < running) {
      entry.treeColumns[depth] = ':';
      for (std::size_t k = depth + 1; k < entry.treeColumns.size(); ++k) entry.treeColumns[k] = ' ';
    }
    running = entry.depth;
  }
}

std::string projectLine(const ProjectEntry& entry, bool withJournal) {
  // A control character in a project's name is shown as "?", as the
  // inventory's day report shows it, so the two reports still compare.
  const std::string path = platform::shownName(entry.path);
  if (!withJournal) return platform::formatText("%7.1d %s\n", entry.fileCount, path.c_str());
  std::string tree;
  // A blank level takes three characters, a line passing through takes ":" and two blanks, and the
  // entry's own level takes ":" alone so that the dots join it. At depth 2 with columns 1 and 2
  // marked, the result is three blanks, ":  ", ":" and then "..".
  for (int i = 0; i <= entry.depth; ++i) {
    if (entry.treeColumns[static_cast<std::size_t>(i)] == ' ')
      tree += "   ";
    else
      tree += (i == 0 || i == entry.depth) ? ":" : ":  ";
  }
  if (entry.depth > 0) tree += "..";
  return platform::formatText("%7.1d [%s] %s%s\n", entry.fileCount, entry.monthMap.c_str(), tree.c_str(),
                              path.c_str());
}

namespace {

// The arguments of a run, checked, and the journal opened when one is named.
struct TreecountRun {
  std::string projectPath;
  std::string journalPath;
  // Stays unopened when no journal directory is given; runTreecount takes the form of the report
  // from that.
  platform::LineReader journal;
  bool includeIndirect = true;
  // Borrowed from the caller's lock, not owned, so it must outlive the run.
  const platform::FileLock* directoryLock = nullptr;   // held by the client batch too
};

// Checks the arguments and opens the journal; the exit code when the run
// ends here.
std::optional<int> checkArguments(const std::vector<std::string>& args, TreecountRun& run, std::ostream& out) {
  // The test for no arguments comes first, because the last test reads args[0].
  if (args.empty() || args.size() > 3 || runner::isSlashUsageRequest(args[0])) {
    printUsage(out);
    return kTreecountUsage;
  }
  run.projectPath = args[0];
  if (args.size() >= 2) {
    // The journal is opened before the project path is checked, so when both are bad the run ends
    // with the journal's exit code.
    run.journalPath = platform::databaseFilePath(args[1], "transaction.log");
    // Only a plain file: a FIFO in its place would hold the run up.
    if (!run.journal.attach(platform::File::open(run.journalPath, platform::OpenMode::ReadDatabaseFile))) {
      out << platform::formatText("\nERROR Unable to open Vault log file %s", run.journalPath.c_str()) << std::flush;
      return kTreecountJournalNotOpened;
    }
  }
  // The mere presence of a third argument excludes indirect accesses; its text is not compared
  // with "E".
  run.includeIndirect = args.size() < 3;
  if (run.projectPath.empty() || run.projectPath[0] != '$') {
    out << "\nERROR Vault Project path must begin with a $" << std::flush;
    return kTreecountNotVaultPath;
  }
  // The path becomes part of a command line in the batch file, so one that a batch line cannot
  // carry must be refused before listTree builds the command.
  if (!clientbatch::isBatchSafe(run.projectPath)) {
    out << clientbatch::unsafeProjectPathMessage(run.projectPath) << std::flush;
    return kTreecountUsage;
  }
  return std::nullopt;
}

// Has the client list the tree into the work file and reads the listing
// into the table; the exit code when the run ends here.
std::optional<int> listTree(const TreecountRun& run, const std::string& workingDirectory, ProjectTable& table,
                            std::ostream& out, std::ostream& err) {
  const std::string command = platform::formatText("ss dir \"%s\" -r -o%s", clientbatch::quotedCommandText(run.projectPath).c_str(), workFileName);
  const clientbatch::ClientBatch batch{
      .batchName = batchName,
      .text = command,
      .workFile = workFileName,
      .directory = workingDirectory.empty() ? "." : workingDirectory,
      .directoryLock = run.directoryLock,
      .wait = listingWait,
      .generating = platform::formatText("\nGenerating %s", batchName),
      .executing = platform::formatText("\nExecuting %s", command.c_str()),
      .waiting = "\nWaiting for Vault",
      .notWritten = platform::formatText("\nERROR Unable to generate command file %s", batchName),
      .notStarted = platform::formatText("\nERROR executing %s\n", batchName),
  };
  clientbatch::ClientBatchResult started = clientbatch::runClientBatch(batch, out, err);
  if (started.end == clientbatch::ClientBatchEnd::NotWritten) return kTreecountBatchNotWritten;
  if (started.end == clientbatch::ClientBatchEnd::NotStarted) return kTreecountNotStarted;
  // A report of an earlier run stays until the client has given a listing.
  platform::removeEarlierOutput(reportName);
  platform::LineReader listing;
  listing.attach(std::move(started.workFile));
  // The slashes in the argument set the zero level of the tree: "$/Test Project" has one, so a
  // header "$/Test Project/Sub:" with two gets depth 1.
  ListingResult read = readTreeListing(listing, countChar(run.projectPath, '/'), table);
  listing.close();
  // A listing that breaks off while being read gives the same exit code as a header without a
  // colon; only the console message tells them apart.
  return reportListingFailure(read, "\nERROR ", workFileName, {kTreecountNoColon, kTreecountTableFull}, out);
}

// Marks in the table the months each project was used in, from the journal;
// the exit code when it cannot be read to its end.
std::optional<int> readJournal(TreecountRun& run, JournalScan& scan, std::ostream& out) {
  const bool whole = scanJournal(run.journal, scan, out);
  // Closed whether or not the scan reached the end. A failure here ends the run before any report
  // is opened.
  run.journal.close();
  if (whole) return std::nullopt;
  out << platform::formatText("\nERROR Unable to read Vault log file %s to its end", run.journalPath.c_str())
      << std::flush;
  return kTreecountJournalNotOpened;
}

// Writes the report, echoing its project lines and totals on the console.
int writeReport(const TreecountRun& run, const ProjectTable& table, const JournalScan* scan, std::ostream& out) {
  out << platform::formatText("\nOpening output file %s", reportName) << std::flush;
  platform::ReportWriter report;
  if (!report.open(reportName)) {
    out << platform::formatText("\nERROR Unable to open output file %s", reportName) << std::flush;
    return kTreecountReportNotWritten;
  }
  out << platform::formatText("\nWriting output file %s\n\n", reportName) << std::flush;

  const std::string reportDate = platform::dateText(platform::now());
  report.write(reportHeader(reportDate, run.projectPath, run.includeIndirect));
  out << platform::formatText("\n Analysis of Vault Directory (Project) tree : %s", run.projectPath.c_str())
      << "\n For valid results you must have full access rights to this tree.\n" << std::flush;

  // Summed in the loop that prints the rows, so the total always matches the counts shown.
  long totalFiles = 0;
  for (const ProjectEntry& entry : table.entries()) {
    const std::string line = projectLine(entry, scan != nullptr);
    report.write(line);
    out << line;
    totalFiles += entry.fileCount;
  }
  report.write(platform::formatText("\n%7.1ld Files            %zu Projects  %s", totalFiles, table.size(),
                                    reportDate.c_str()));
  out << platform::formatText("\n Total Files %ld    Total Projects %zu", totalFiles, table.size()) << std::flush;
  if (scan != nullptr && scan->futureCount > 0) {
    const std::string future = platform::formatText(
        "\n\n Found and discarded [%d] transaction log entries with dates in the future!", scan->futureCount);
    out << future << std::flush;
    report.write(future);
  }
  // Success is returned only after the commit. By then the rows are already on the console, so a
  // failed commit can follow a complete console listing.
  if (!report.commit()) {
    out << platform::formatText("\nERROR Unable to write output file %s", reportName) << std::flush;
    return kTreecountReportNotWritten;
  }
  return kTreecountWritten;
}

}  // namespace

int runTreecount(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const std::string& workingDirectory, const runner::WorkingDirectoryLock& lock) {
  TreecountRun run;
  run.directoryLock = lock.lock;
  if (std::optional<int> ended = checkArguments(args, run, out)) return *ended;
  ProjectTable table;
  if (std::optional<int> ended = listTree(run, workingDirectory, table, out, err)) return *ended;
  // Needs the complete table, as the columns are derived from the last row upwards.
  drawTreeColumns(table);
  JournalScan scan{table};
  scan.includeIndirect = run.includeIndirect;
  // Noted before readJournal closes the journal, because the choice of report form below still
  // depends on it.
  const bool withJournal = run.journal.isOpen();
  if (withJournal) {
    if (std::optional<int> ended = readJournal(run, scan, out)) return *ended;
  }
  return writeReport(run, table, withJournal ? &scan : nullptr, out);
}

}  // namespace clientreports

#include "clientreports/trashlist.h"

#include "clientbatch/clientbatch.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/report.h"
#include "platform/text.h"

namespace clientreports {

namespace {

constexpr const char* commandWord = kTrashlistProgram.word;
constexpr const char* batchName = "trashlist.bat";
constexpr const char* workFileName = "trashlist.$$$";
constexpr const char* listName = "trashlist.txt";
constexpr clientbatch::WaitSettings listingWait{};

}  // namespace

bool readDeletedLine(std::string& project, const std::string& line, DeletedItem& item) {
  if (line.empty()) return false;
  if (line[0] == '$') {
    if (std::size_t colon = line.rfind(':'); colon != std::string::npos) {
      project.assign(line, 0, colon);
      if (project.size() == 2) project.resize(1);   // the root "$/": paths below it begin "$/"
      return false;
    }
    item.project = true;
    item.path.assign(project).append("/").append(line, 1);
    return true;
  }
  if (line.find("item(s)") != std::string::npos || line.find("No items found under") != std::string::npos)
    return false;
  item.project = false;
  item.path.assign(project).append("/").append(line);
  return true;
}

namespace {

// The batch that lists the deleted items of the whole database into the
// work file, with the program's lines around it; it holds the directory's
// lock while it runs.
clientbatch::ClientBatch listingBatch(const std::string& directory, const platform::FileLock* lock,
                                      const std::string& listCommand) {
  return {
      .batchName = batchName,
      .text = "ss cp $/\n" + listCommand,
      .workFile = workFileName,
      .directory = directory,
      .directoryLock = lock,
      .wait = listingWait,
      .generating = platform::formatText("\nGenerating %s", batchName),
      .executing = platform::formatText("\nExecuting %s", listCommand.c_str()),
      .waiting = "\nWaiting for Vault",
      .notWritten = platform::formatText("\n ERROR Unable to generate command file %s", batchName),
      .notStarted = platform::formatText("\n ERROR executing %s\n", batchName),
  };
}

// The counts of a list's lines.
struct DeletedTotals {
  long files = 0;
  long projects = 0;
};

// One line in the list and on the console for each deleted item of the
// listing, counted.
DeletedTotals listDeletedItems(platform::LineReader& listing, platform::ReportWriter& list, std::ostream& out) {
  DeletedTotals totals;
  std::string project;
  // The list's lines reach the console in large pieces.
  runner::GatheredConsole gathered(out);
  std::string line;
  DeletedItem item;
  std::string entry;   // one line of the list, its room kept from line to line
  std::string shown;   // the line as the console shows it
  while (listing.next(line)) {
    if (!readDeletedLine(project, line, item)) continue;
    entry.assign(item.project ? "P  " : "F  ").append(item.path).append("\n");
    ++(item.project ? totals.projects : totals.files);
    // The list keeps the path as the listing gives it: wipebatch refuses a
    // path that holds a control character, where a "?" in its place would
    // have it purge an item of another name. The console shows "?".
    list.write(entry);
    shown.assign(entry, 0, entry.size() - 1);
    platform::maskControlCharacters(shown);
    out << shown << '\n';
  }
  return totals;
}

// The totals at the end of the list and on the console.
void writeTotals(const DeletedTotals& totals, platform::ReportWriter& list, std::ostream& out) {
  list.write(platform::formatText(
      "\n Analysis of Deleted Vault Projects and Files.\n For valid results you must have full access rights to "
      "this tree.\n\n Total Files %ld    Total Projects %ld",
      totals.files, totals.projects));
  out << "\n Analysis of Deleted Vault Projects and Files\n"
      << "\n For valid results you must have full access rights to this tree.\n"
      << platform::formatText("\n Total Files %ld    Total Projects %ld", totals.files, totals.projects) << std::flush;
}

// Removes the work file, then the batch: the run's code.
int removeRunFiles(const std::string& directory, std::ostream& out) {
  const std::string workPath = platform::joinPath(directory, workFileName);
  if (!clientbatch::removeRunFile(workPath)) {
    out << platform::formatText("\nERROR Unable to remove work file %s", workPath.c_str()) << std::flush;
    return kTrashlistWorkFileNotRemoved;
  }
  const std::string batchPath = platform::joinPath(directory, batchName);
  if (!clientbatch::removeRunFile(batchPath)) {
    out << platform::formatText("\n ERROR Unable to remove batch file %s", batchPath.c_str()) << std::flush;
    return kTrashlistBatchNotRemoved;
  }
  return kTrashlistWritten;
}

}  // namespace

int runTrashlist(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const std::string& workingDirectory, const runner::WorkingDirectoryLock& lock) {
  if (!args.empty()) {
    out << runner::usageHeader(kTrashlistProgram, ":\n")
        << platform::formatText("\n %s   (--- No parameters required---)\n", commandWord) << std::flush;
    return kTrashlistUsage;
  }
  const std::string directory = workingDirectory.empty() ? "." : workingDirectory;

  // A listing left from an earlier run must never be read as this run's:
  // the batch and the work file go first.
  const std::string listCommand = platform::formatText("ss dir -d -r -o%s", workFileName);
  clientbatch::ClientBatchResult started = clientbatch::runClientBatch(listingBatch(directory, lock.lock, listCommand), out, err);
  if (started.end == clientbatch::ClientBatchEnd::NotWritten) return kTrashlistBatchNotWritten;
  if (started.end == clientbatch::ClientBatchEnd::NotStarted) return kTrashlistNotStarted;
  platform::LineReader listing;
  listing.attach(std::move(started.workFile));
  out << platform::formatText("\nOpened %s for Input", workFileName) << std::flush;

  platform::ReportWriter list;
  // A list that cannot be written ends the run with its batch and work file
  // left as they are; the next run removes them before it writes its batch.
  auto listNotWritten = [&] {
    out << platform::formatText("\nERROR Unable to open %s file for output.", listName) << std::flush;
    listing.close();
    return kTrashlistListNotWritten;
  };
  if (!list.open(listName)) return listNotWritten();
  out << platform::formatText("\nOpened %s for Output\n\n", listName) << std::flush;
  list.write(platform::formatText("Vault projects and files deleted but not purged   %s\n",
                                  platform::dateText(platform::now()).c_str()));
  list.write("   Project or Project+File Name\n\n");

  const DeletedTotals totals = listDeletedItems(listing, list, out);
  out << std::flush;
  const bool listingRead = !listing.failed();
  listing.close();
  if (!listingRead) {
    out << platform::formatText("\nERROR Unable to read %s to its end", workFileName) << std::flush;
    return kTrashlistListNotWritten;
  }
  writeTotals(totals, list, out);
  if (!list.commit()) return listNotWritten();
  return removeRunFiles(directory, out);
}

}  // namespace clientreports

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

}  // namespace

std::optional<DeletedItem> readDeletedLine(std::string& project, const std::string& line) {
  if (line.empty()) return std::nullopt;
  if (line[0] == '$') {
    if (std::size_t colon = line.rfind(':'); colon != std::string::npos) {
      project = line.substr(0, colon);
      if (project.size() == 2) project.resize(1);   // the root "$/": paths below it begin "$/"
      return std::nullopt;
    }
    return DeletedItem{true, project + "/" + line.substr(1)};
  }
  if (line.find("item(s)") != std::string::npos || line.find("No items found under") != std::string::npos)
    return std::nullopt;
  return DeletedItem{false, project + "/" + line};
}

int runTrashlist(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const std::string& workingDirectory) {
  if (!args.empty()) {
    out << runner::usageHeader(kTrashlistProgram, ":\n")
        << platform::formatText("\n %s   (--- No parameters required---)\n", commandWord) << std::flush;
    return kTrashlistUsage;
  }
  const std::string directory = workingDirectory.empty() ? "." : workingDirectory;

  // A listing left from an earlier run must never be read as this run's:
  // the batch and the work file go first.
  const std::string listCommand = platform::formatText("ss dir -d -r -o%s", workFileName);
  const clientbatch::ClientBatch batch{
      .batchName = batchName,
      .text = "ss cp $/\n" + listCommand,
      .workFile = workFileName,
      .directory = directory,
      .wait = clientbatch::kTrashlistWait,
      .generating = platform::formatText("\nGenerating %s", batchName),
      .executing = platform::formatText("\nExecuting %s", listCommand.c_str()),
      .waiting = "\nWaiting for Vault",
      .notWritten = platform::formatText("\n ERROR Unable to generate command file %s", batchName),
      .notStarted = platform::formatText("\n ERROR executing %s\n", batchName),
  };
  clientbatch::ClientBatchResult started = clientbatch::runClientBatch(batch, out, err);
  if (started.end == clientbatch::ClientBatchEnd::NotWritten) return kTrashlistBatchNotWritten;
  if (started.end == clientbatch::ClientBatchEnd::NotStarted) return kTrashlistNotStarted;
  platform::LineReader listing;
  listing.attach(std::move(started.workFile));
  out << platform::formatText("\nOpened %s for Input", workFileName) << std::flush;

  platform::ReportWriter list;
  if (!list.open(listName)) {
    out << platform::formatText("\nERROR Unable to open %s file for output.", listName) << std::flush;
    return kTrashlistListNotWritten;
  }
  out << platform::formatText("\nOpened %s for Output\n\n", listName) << std::flush;
  list.write(platform::formatText("Vault projects and files deleted but not purged   %s\n",
                                  platform::dateText(platform::now()).c_str()));
  list.write("   Project or Project+File Name\n\n");

  std::string project;
  long files = 0;
  long projects = 0;
  std::string line;
  while (listing.next(line)) {
    std::optional<DeletedItem> item = readDeletedLine(project, line);
    if (!item) continue;
    const std::string entry = (item->project ? "P  " : "F  ") + item->path + "\n";
    ++(item->project ? projects : files);
    list.write(entry);
    out << entry;
  }
  out << std::flush;
  const bool listingRead = !listing.failed();
  listing.close();
  if (!listingRead) {
    out << platform::formatText("\nERROR Unable to read %s to its end", workFileName) << std::flush;
    return kTrashlistListNotWritten;
  }

  list.write(platform::formatText(
      "\n Analysis of Deleted Vault Projects and Files.\n For valid results you must have full access rights to "
      "this tree.\n\n Total Files %ld    Total Projects %ld",
      files, projects));
  out << "\n Analysis of Deleted Vault Projects and Files\n"
      << "\n For valid results you must have full access rights to this tree.\n"
      << platform::formatText("\n Total Files %ld    Total Projects %ld", files, projects) << std::flush;
  if (!list.commit()) {
    out << platform::formatText("\nERROR Unable to open %s file for output.", listName) << std::flush;
    return kTrashlistListNotWritten;
  }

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

}  // namespace clientreports

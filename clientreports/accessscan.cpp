#include "clientreports/accessscan.h"

#include <optional>
#include <utility>

#include "clientbatch/clientbatch.h"
#include "clientreports/treelisting.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/report.h"
#include "platform/text.h"

namespace clientreports {

namespace {

constexpr const char* commandWord = kAccessscanProgram.word;
constexpr const char* batchName = "accessscan.bat";
constexpr const char* listingName = "accessscan.$$1";
constexpr const char* historyName = "accessscan.$$2";
constexpr const char* reportName = "accessscan.txt";
constexpr clientbatch::WaitSettings listingWait{};
// The history file is read once its size stays the same from one open to
// the next.
constexpr clientbatch::WaitSettings historyWait{5000, ".", false, true};

void printUsage(std::ostream& out) {
  out << runner::usageHeader(kAccessscanProgram, ":")
      << platform::formatText("\n %s $/VaultProjectPath -YUserlogon,Password -R{Y or N}\n", commandWord)
      << "\n          {$/VaultProjectPath}  Use forward slashes"
      << "\n default  -RN List projects for which user does not have access rights"
      << "\n          -RY List projects for which user has access rights\n"
      << "\n Examples:"
      << "\n complete tree :  accessscan $/ -YDemouser,tulips"
      << "\n sub tree      :  accessscan \"$/Project One\" -Ydemouser,tulips -RY\n" << std::flush;
}

// The arguments of a run, checked.
struct AccessscanRun {
  std::string projectPath;
  std::string userText;   // "logon,password"
  bool listYes = false;   // -RY: list the projects the user may reach
  std::string directory;
  const platform::FileLock* directoryLock = nullptr;   // held by the client batches too
};

// Checks the arguments; the exit code when the run ends here.
std::optional<int> checkArguments(const std::vector<std::string>& args, AccessscanRun& run, std::ostream& out) {
  if (args.empty() || args.size() > 3 || runner::isSlashUsageRequest(args[0])) {
    printUsage(out);
    return kAccessscanUsage;
  }
  run.projectPath = args[0];
  run.listYes = args.size() == 3 && args[2].size() >= 3 && (args[2][2] == 'y' || args[2][2] == 'Y');
  // Without a user text there is nobody to run the history commands as.
  run.userText = args.size() >= 2 && args[1].size() > 2 ? args[1].substr(2) : "";
  if (run.userText.find(',') == std::string::npos) {
    out << "\nERROR Userlogon and Password must be separated by a comma";
    printUsage(out);
    return kAccessscanNoComma;
  }
  if (run.projectPath.empty() || run.projectPath[0] != '$') {
    out << "\nERROR Vault Project path must begin with a $";
    printUsage(out);
    return kAccessscanNotVaultPath;
  }
  if (!clientbatch::isBatchSafe(run.projectPath)) {
    out << clientbatch::unsafeProjectPathMessage(run.projectPath) << std::flush;
    return kAccessscanUsage;
  }
  if (!clientbatch::isBatchWordSafe(run.userText)) {
    // The text holds the password: it is not shown.
    out << "\nERROR Userlogon and Password hold a blank, a double quote, & | < > ^, CR, LF or NUL, which a command "
           "line cannot carry unquoted"
        << std::flush;
    return kAccessscanUsage;
  }
  return std::nullopt;
}

// Has the client list the tree and reads the listing into the table; the
// exit code when the run ends here.
std::optional<int> listTree(const AccessscanRun& run, const clientbatch::PasswordBatch& secret, ProjectTable& table,
                            std::ostream& out, std::ostream& err) {
  const std::string listCommand =
      platform::formatText("ss dir \"%s\" -I- -r -o%s", clientbatch::quotedCommandText(run.projectPath).c_str(),
                           listingName);
  const clientbatch::ClientBatch batch{
      .batchName = batchName,
      .text = listCommand,
      .workFile = listingName,
      .directory = run.directory,
      .directoryLock = run.directoryLock,
      .wait = listingWait,
      .generating = platform::formatText("\n Pass 1 : Generating %s", batchName),
      .executing = platform::formatText("\n Pass 1 : Executing %s", listCommand.c_str()),
      .waiting = "\n Pass 2 : Waiting for Vault",
      .notWritten = platform::formatText("\n Pass 1 ERROR : Unable to generate command file %s", batchName),
      .notStarted = platform::formatText("\n Pass 1 ERROR executing Pass 1 Dir scan %s\n", batchName),
  };
  clientbatch::ClientBatchResult started = clientbatch::runClientBatch(batch, out, err, &secret);
  if (started.end == clientbatch::ClientBatchEnd::NotWritten) return kAccessscanListingBatchNotWritten;
  if (started.end == clientbatch::ClientBatchEnd::NotStarted) return kAccessscanListingNotStarted;
  // A report of an earlier run stays until the client has given a listing.
  platform::removeEarlierOutput(reportName);
  platform::LineReader listing;
  listing.attach(std::move(started.workFile));
  ListingResult read = readTreeListing(listing, countChar(run.projectPath, '/'), table);
  return reportListingFailure(read, "\n Pass 2 ERROR : ", listingName, {kAccessscanNoColon, kAccessscanTableFull}, out);
}

// The history batch: one command per project without files, run as the
// user; the exit code when a listed path cannot go into it.
std::optional<int> historyCommands(const AccessscanRun& run, const ProjectTable& table, std::string& history,
                                   std::ostream& out) {
  // Every command ends the same way: the user and the work file.
  const std::string commandEnd =
      platform::formatText("\" -I- -V0 -Y%s -o%s\n", clientbatch::commandWordText(run.userText).c_str(), historyName);
  for (const ProjectEntry& entry : table.entries()) {
    if (entry.fileCount != 0) continue;
    if (!clientbatch::isBatchSafe(entry.path)) {
      out << platform::formatText(
                 "\n Pass 3 ERROR : Project Path [%s] of the listing holds a double quote, CR, LF or NUL, which a "
                 "command line cannot carry",
                 platform::shownName(entry.path).c_str())
          << std::flush;
      return kAccessscanHistoryBatchNotWritten;
    }
    history += "ss history \"";
    history += clientbatch::quotedCommandText(entry.path);
    history += commandEnd;
  }
  return std::nullopt;
}

// Runs the history batch and marks every project the client refused to the
// user; the exit code when the run ends here.
std::optional<int> markRefusedProjects(const AccessscanRun& run, std::string history,
                                       const clientbatch::PasswordBatch& secret, ProjectTable& table,
                                       std::ostream& out, std::ostream& err) {
  const clientbatch::ClientBatch batch{
      .batchName = batchName,
      .text = std::move(history),
      .workFile = historyName,
      .directory = run.directory,
      .directoryLock = run.directoryLock,
      .wait = historyWait,
      .generating = platform::formatText("\n Pass 3 : Generating %s", batchName),
      .executing = platform::formatText("\n Pass 3 : Executing access rights scan %s", batchName),
      .waiting = "\n Pass 4 : Waiting for Vault",
      .notWritten = platform::formatText("\n Pass 3 ERROR : Unable to generate command file %s", batchName),
      .notStarted = platform::formatText("\n Pass 3 ERROR executing %s\n", batchName),
  };
  clientbatch::ClientBatchResult started = clientbatch::runClientBatch(batch, out, err, &secret);
  if (started.end == clientbatch::ClientBatchEnd::NotWritten) return kAccessscanHistoryBatchNotWritten;
  if (started.end == clientbatch::ClientBatchEnd::NotStarted) return kAccessscanHistoryNotStarted;
  platform::LineReader refusals;
  refusals.attach(std::move(started.workFile));
  std::string line;
  std::string candidate;   // its room kept from line to line
  while (refusals.next(line)) {
    std::optional<std::string_view> found = historyProjectPath(line);
    if (!found) continue;
    candidate.assign(*found);
    if (!refusals.lineEnded()) {
      out << platform::formatText("\n Pass 4 ERROR : Project Path [%s] not terminated with CR",
                                  platform::shownName(candidate).c_str())
          << std::flush;
      return kAccessscanHistoryUnended;
    }
    if (std::optional<std::size_t> row = table.find(candidate)) table[*row].access = false;
  }
  if (refusals.failed()) {
    out << platform::formatText("\n Pass 4 ERROR : Unable to read %s to its end", historyName) << std::flush;
    return kAccessscanHistoryUnended;
  }
  return std::nullopt;
}

// Writes the report, echoing its project lines and summary on the console;
// the exit code when it cannot be written.
std::optional<int> writeReport(const AccessscanRun& run, const ProjectTable& table, std::ostream& out) {
  platform::ReportWriter report;
  if (!report.open(reportName)) {
    out << platform::formatText("\n Pass 5 ERROR : Unable to open output file %s", reportName) << std::flush;
    return kAccessscanReportNotWritten;
  }
  out << platform::formatText("\n Pass 5 : Writing output file %s\n\n", reportName) << std::flush;
  const std::string reportDate = platform::dateText(platform::now());
  const std::string userName = run.userText.substr(0, run.userText.find(','));
  const char* user = userName.c_str();
  const char* tree = run.projectPath.c_str();
  report.write(platform::formatText(" Analysis of Vault Project Rights            %s\n", reportDate.c_str()));
  report.write(run.listYes ? platform::formatText(" Projects to which %s has access rights in %s", user, tree)
                           : platform::formatText(" Projects to which %s does NOT have access rights in %s", user, tree));
  report.write("\n\n   File   Project");
  report.write("\n  Count \n\n");
  int listed = 0;
  {
    // The project lines reach the console in large pieces.
    runner::GatheredConsole gathered(out);
    for (const ProjectEntry& entry : table.entries()) {
      if (entry.access != run.listYes) continue;
      const std::string line =
          platform::formatText(" %7.1d  %s\n", entry.fileCount, platform::shownName(entry.path).c_str());
      report.write(line);
      out << line;
      ++listed;
    }
  }
  const std::string summary =
      run.listYes ? platform::formatText("\n %s has access rights to %d out of %zu projects in the %s tree\n", user,
                                         listed, table.size(), tree)
                  : platform::formatText("\n %s does not have access rights to %d out of %zu projects in the %s tree\n",
                                         user, listed, table.size(), tree);
  report.write(summary);
  out << summary << platform::formatText("\n See %s for details..\n", reportName) << std::flush;
  if (!report.commit()) {
    out << platform::formatText("\n Pass 5 ERROR : Unable to open output file %s", reportName) << std::flush;
    return kAccessscanReportNotWritten;
  }
  return std::nullopt;
}

// Removes the work files and the batch of the run.
int removeRunFiles(std::ostream& out) {
  if (!clientbatch::removeRunFile(listingName)) {
    out << platform::formatText("\n Pass 5 ERROR : Unable to remove work file %s", listingName) << std::flush;
    return kAccessscanListingNotRemoved;
  }
  if (!clientbatch::removeRunFile(historyName)) {
    out << platform::formatText("\n Pass 5 ERROR : Unable to remove work file %s", historyName) << std::flush;
    return kAccessscanHistoryNotRemoved;
  }
  if (!clientbatch::removeRunFile(batchName)) {
    out << platform::formatText("\n Pass 5 ERROR : Unable to remove batch file %s", batchName) << std::flush;
    return kAccessscanBatchNotRemoved;
  }
  return kAccessscanWritten;
}

}  // namespace

std::optional<std::string_view> historyProjectPath(std::string_view line) {
  const std::size_t dollar = line.find('$');
  if (dollar == std::string_view::npos) return std::nullopt;
  return line.substr(dollar);
}

int runAccessscan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const std::string& workingDirectory, const runner::WorkingDirectoryLock& lock) {
  AccessscanRun run;
  if (std::optional<int> ended = checkArguments(args, run, out)) return *ended;
  run.directory = workingDirectory.empty() ? "." : workingDirectory;
  run.directoryLock = lock.lock;
  // The history batch holds the user's password: every batch of the run is
  // owner-only and goes however the run ends.
  clientbatch::PasswordBatch secret(platform::joinPath(run.directory, batchName));

  ProjectTable table;
  if (std::optional<int> ended = listTree(run, secret, table, out, err)) return *ended;
  std::string history;
  if (std::optional<int> ended = historyCommands(run, table, history, out)) return *ended;
  if (history.empty()) {
    // No batch would write the history listing: there is nothing to wait for.
    // (A history batch removes an earlier listing itself before it starts.)
    platform::removeFile(historyName);
    out << "\n Pass 3 : Every project holds files: no access rights scan needed" << std::flush;
  } else if (std::optional<int> ended = markRefusedProjects(run, std::move(history), secret, table, out, err)) {
    return *ended;
  }
  if (std::optional<int> ended = writeReport(run, table, out)) return *ended;
  return removeRunFiles(out);
}

}  // namespace clientreports

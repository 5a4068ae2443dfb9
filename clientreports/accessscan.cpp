#include "clientreports/accessscan.h"

#include "clientreports/batchrun.h"
#include "clientreports/treelisting.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/interrupt.h"
#include "platform/text.h"

namespace clientreports {

namespace {

constexpr const char* commandWord = kAccessscanProgram.word;
constexpr const char* batchName = "accessscan.bat";
constexpr const char* listingName = "accessscan.$$1";
constexpr const char* historyName = "accessscan.$$2";
constexpr const char* reportName = "accessscan.txt";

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

// The batch of the run exists only while the run does: it is removed when
// the run ends, however it ends.
class BatchGuard {
 public:
  explicit BatchGuard(const std::string& path) : path_(path), tmp_(path + ".tmp"), onInterrupt_(path), tmpOnInterrupt_(tmp_) {}
  ~BatchGuard() {
    platform::removeFile(tmp_);
    if (!released_) platform::removeFile(path_);
  }
  BatchGuard(const BatchGuard&) = delete;
  BatchGuard& operator=(const BatchGuard&) = delete;
  // The run removes the batch itself at its end.
  void release() { released_ = true; }

 private:
  std::string path_;
  std::string tmp_;
  platform::RemoveOnInterrupt onInterrupt_;
  platform::RemoveOnInterrupt tmpOnInterrupt_;
  bool released_ = false;
};

}  // namespace

int runAccessscan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const std::string& workingDirectory) {
  if (args.empty() || args.size() > 3) {
    printUsage(out);
    return kAccessscanUsage;
  }
  const std::string& projectPath = args[0];
  const bool listYes = args.size() == 3 && args[2].size() >= 3 && (args[2][2] == 'y' || args[2][2] == 'Y');
  // Without a user text there is nobody to run the history commands as.
  const std::string userText = args.size() >= 2 && args[1].size() > 2 ? args[1].substr(2) : "";
  if (userText.find(',') == std::string::npos) {
    out << "\nERROR Userlogon and Password must be separated by a comma";
    printUsage(out);
    return kAccessscanNoComma;
  }
  if (projectPath.empty() || projectPath[0] != '$') {
    out << "\nERROR Vault Project path must begin with a $";
    printUsage(out);
    return kAccessscanNotVaultPath;
  }
  if (!isBatchSafe(projectPath)) {
    out << unsafeProjectPathMessage(projectPath) << std::flush;
    return kAccessscanUsage;
  }
  if (!isBatchWordSafe(userText)) {
    // The text holds the password: it is not shown.
    out << "\nERROR Userlogon and Password hold a blank, a double quote, & | < > ^, CR, LF or NUL, which a command "
           "line cannot carry unquoted"
        << std::flush;
    return kAccessscanUsage;
  }
  const int argumentDepth = countChar(projectPath, '/');
  const std::string directory = workingDirectory.empty() ? "." : workingDirectory;

  platform::removeFile(batchName);
  platform::removeFile(reportName);
  platform::removeFile(listingName);
  BatchGuard batchGuard(platform::joinPath(directory, batchName));

  // Pass 1: the tree listing.
  out << platform::formatText("\n Pass 1 : Generating %s", batchName) << std::flush;
  const std::string listCommand =
      platform::formatText("ss dir \"%s\" -I- -r -o%s", projectPath.c_str(), listingName);
  if (!writeBatch(batchName, listCommand, platform::FileAccess::OwnerOnly)) {
    out << platform::formatText("\n Pass 1 ERROR : Unable to generate command file %s", batchName) << std::flush;
    return kAccessscanListingBatchNotWritten;
  }
  out << platform::formatText("\n Pass 1 : Executing %s", listCommand.c_str()) << std::flush;
  platform::RunningBatch listingBatch;
  if (runBatchFile(batchName, directory, err, listingBatch) == 0) {
    out << platform::formatText("\n Pass 1 ERROR executing Pass 1 Dir scan %s\n", batchName) << std::flush;
    return kAccessscanListingNotStarted;
  }

  // Pass 2: the listing into the table.
  out << "\n Pass 2 : Waiting for Vault" << std::flush;
  ProjectTable table;
  {
    platform::LineReader listing;
    listing.attach(waitForWorkFile(listingName, kAccessscanListingWait, out, err, &listingBatch));
    ListingResult read = readTreeListing(listing, argumentDepth, table);
    switch (read.end) {
      case ListingEnd::Read:
        break;
      case ListingEnd::NoColon:
        out << platform::formatText("\n Pass 2 ERROR : Project Path [%s] not terminated with colon", read.line.c_str())
            << std::flush;
        return kAccessscanNoColon;
      case ListingEnd::TableFull:
        out << platform::formatText("\n Pass 2 ERROR : Array limit [%d] exceeded at project [%s]\n",
                                    static_cast<int>(kProjectTableSize), read.line.c_str())
            << std::flush;
        return kAccessscanTableFull;
      case ListingEnd::ReadFailed:
        out << platform::formatText("\n Pass 2 ERROR : Unable to read %s to its end", listingName) << std::flush;
        return kAccessscanNoColon;
    }
  }

  // Pass 3: one history command per project without files, run as the user.
  std::string history;
  for (const ProjectEntry& entry : table.entries()) {
    if (entry.fileCount != 0) continue;
    if (!isBatchSafe(entry.path)) {
      out << platform::formatText(
                 "\n Pass 3 ERROR : Project Path [%s] of the listing holds a double quote, CR, LF or NUL, which a "
                 "command line cannot carry",
                 visibleText(entry.path).c_str())
          << std::flush;
      return kAccessscanHistoryBatchNotWritten;
    }
    history += platform::formatText("ss history \"%s\" -I- -V0 -Y%s -o%s\n", entry.path.c_str(), userText.c_str(),
                                    historyName);
  }
  platform::removeFile(historyName);
  if (history.empty()) {
    // No batch would write the history listing: there is nothing to wait for.
    out << "\n Pass 3 : Every project holds files: no access rights scan needed" << std::flush;
  } else {
    out << platform::formatText("\n Pass 3 : Generating %s", batchName) << std::flush;
    if (!writeBatch(batchName, history, platform::FileAccess::OwnerOnly)) {
      out << platform::formatText("\n Pass 3 ERROR : Unable to generate command file %s", batchName) << std::flush;
      return kAccessscanHistoryBatchNotWritten;
    }
    out << platform::formatText("\n Pass 3 : Executing access rights scan %s", batchName) << std::flush;
    platform::RunningBatch historyBatch;
    if (runBatchFile(batchName, directory, err, historyBatch) == 0) {
      out << platform::formatText("\n Pass 3 ERROR executing %s\n", batchName) << std::flush;
      return kAccessscanHistoryNotStarted;
    }

    // Pass 4: the refusals.
    out << "\n Pass 4 : Waiting for Vault" << std::flush;
    platform::LineReader refusals;
    refusals.attach(waitForWorkFile(historyName, kAccessscanHistoryWait, out, err, &historyBatch));
    std::string line;
    while (refusals.next(line)) {
      std::size_t dollar = line.find('$');
      if (dollar == std::string::npos) continue;
      std::string candidate = line.substr(dollar);
      if (!refusals.lineEnded()) {
        out << platform::formatText("\n Pass 4 ERROR : Project Path [%s] not terminated with CR", candidate.c_str())
            << std::flush;
        return kAccessscanHistoryUnended;
      }
      if (std::optional<std::size_t> found = table.find(candidate)) table[*found].access = false;
    }
    if (refusals.failed()) {
      out << platform::formatText("\n Pass 4 ERROR : Unable to read %s to its end", historyName) << std::flush;
      return kAccessscanHistoryUnended;
    }
  }

  // Pass 5: the report and the clean-up.
  platform::ReportWriter report;
  if (!report.open(reportName)) {
    out << platform::formatText("\n Pass 5 ERROR : Unable to open output file %s", reportName) << std::flush;
    return kAccessscanReportNotWritten;
  }
  out << platform::formatText("\n Pass 5 : Writing output file %s\n\n", reportName) << std::flush;
  const std::string reportDate = platform::dateText(platform::now());
  const std::string userName = userText.substr(0, userText.find(','));
  report.write(platform::formatText(" Analysis of Vault Project Rights            %s\n", reportDate.c_str()));
  report.write(listYes ? platform::formatText(" Projects to which %s has access rights in %s", userName.c_str(),
                                              projectPath.c_str())
                       : platform::formatText(" Projects to which %s does NOT have access rights in %s",
                                              userName.c_str(), projectPath.c_str()));
  report.write("\n\n   File   Project");
  report.write("\n  Count \n\n");
  int listed = 0;
  for (const ProjectEntry& entry : table.entries()) {
    if (entry.access != listYes) continue;
    const std::string line = platform::formatText(" %7.1d  %s\n", entry.fileCount, entry.path.c_str());
    report.write(line);
    out << line;
    ++listed;
  }
  const std::string summary =
      listYes ? platform::formatText("\n %s has access rights to %d out of %zu projects in the %s tree\n",
                                     userName.c_str(), listed, table.size(), projectPath.c_str())
              : platform::formatText("\n %s does not have access rights to %d out of %zu projects in the %s tree\n",
                                     userName.c_str(), listed, table.size(), projectPath.c_str());
  report.write(summary);
  out << summary << platform::formatText("\n See %s for details..\n", reportName) << std::flush;
  if (!report.commit()) {
    out << platform::formatText("\n Pass 5 ERROR : Unable to open output file %s", reportName) << std::flush;
    return kAccessscanReportNotWritten;
  }

  if (!removeRunFile(listingName)) {
    out << platform::formatText("\n Pass 5 ERROR : Unable to remove work file %s", listingName) << std::flush;
    return kAccessscanListingNotRemoved;
  }
  if (!removeRunFile(historyName)) {
    out << platform::formatText("\n Pass 5 ERROR : Unable to remove work file %s", historyName) << std::flush;
    return kAccessscanHistoryNotRemoved;
  }
  if (!removeRunFile(batchName)) {
    out << platform::formatText("\n Pass 5 ERROR : Unable to remove batch file %s", batchName) << std::flush;
    return kAccessscanBatchNotRemoved;
  }
  batchGuard.release();
  return kAccessscanWritten;
}

}  // namespace clientreports

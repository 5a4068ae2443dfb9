#include "clientreports/lockedlist.h"

#include <unordered_map>

#include "clientreports/batchrun.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/littleendian.h"
#include "platform/system.h"
#include "platform/text.h"

namespace clientreports {

namespace {

constexpr const char* commandWord = kLockedlistProgram.word;
constexpr const char* versionText = kLockedlistProgram.version;
constexpr const char* batchName = "lockedlist.bat";
constexpr const char* workFileName = "lockedlist.$$$";
constexpr const char* reportName = "lockedlist.txt";
constexpr const char* undoBatchName = "unco.bat";

// Columns of a check-out line of the status listing.
constexpr std::size_t kFileWidth = 19;     // columns 0 to 18
constexpr std::size_t kUserColumn = 20;
constexpr std::size_t kUserWidth = 14;     // columns 20 to 33
constexpr std::size_t kDateWidth = 8;

constexpr std::size_t kHeaderSize = 52;
constexpr std::size_t kMarkerSize = 8;
constexpr std::size_t kLogonNameWidth = 34;

void printUsage(std::ostream& out) {
  out << runner::usageHeader(kLockedlistProgram, ":\n")
      << platform::formatText("\n %s {PathToVaultData}", commandWord) << "\n\n Example:"
      << platform::formatText("\n %s ", commandWord) << "\"C:\\Program Files\\Vault\\Data\"\n"
      << platform::formatText("\n Output: %s\n", reportName) << std::flush;
}

struct UserRow {
  bool listed = false;
  std::string name;
  int count = 0;
};

// The user table: the users of um.dat, then those met only in the status
// listing, found by name through an index.
class UserTable {
 public:
  bool full() const { return rows_.size() + 1 >= static_cast<std::size_t>(kUserTableRows); }
  void add(UserRow row) {
    index_.emplace(row.name, rows_.size());
    rows_.push_back(std::move(row));
  }
  std::optional<std::size_t> find(const std::string& name) const {
    auto found = index_.find(name);
    if (found == index_.end()) return std::nullopt;
    return found->second;
  }
  // The um.dat users whose names begin with prefix.
  std::vector<std::size_t> listedWithPrefix(const std::string& prefix) const {
    std::vector<std::size_t> matches;
    for (std::size_t i = 0; i < rows_.size(); ++i)
      if (rows_[i].listed && rows_[i].name.compare(0, prefix.size(), prefix) == 0) matches.push_back(i);
    return matches;
  }
  UserRow& operator[](std::size_t i) { return rows_[i]; }
  const std::vector<UserRow>& rows() const { return rows_; }

 private:
  std::vector<UserRow> rows_;
  std::unordered_map<std::string, std::size_t> index_;
};

// Each text with what goes before it on the console.
const char* const kAdvice[][2] = {
    {"No checked out files were found.", "\n\n "},
    {"This could be the case if the database has had no activity.", "\n "},
    {"It could also be the case that :", "\n\n "},
    {"- Data_Path in vault.ini in the Vault installation ..vault\\data tree", "\n\n "},
    {"  does not point to the vault database : ", "\n "},
    {"  e.g Data_Path = j:\\test\\databases\\minibase\\data", "\n "},
    {"OR", "\n\n "},
    {"- You are running WebDev and Data_Path in the vault.ini in the", "\n\n "},
    {"  Web Server does not point to the Vault database", "\n "},
    {"Refer to the vaulttools README for more information.", "\n\n "},
};

}  // namespace

std::optional<std::vector<std::string>> userNamesOf(const std::string& bytes) {
  std::size_t at = kHeaderSize;
  if (at + kMarkerSize + 2 > bytes.size() || bytes.compare(at + 4, 2, "HU") != 0) return std::nullopt;
  const std::uint32_t count = platform::getU16(bytes, at + kMarkerSize);
  at += kMarkerSize + platform::getU32(bytes, at);
  std::vector<std::string> names;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (at + kMarkerSize + kLogonNameWidth > bytes.size() || bytes.compare(at + 4, 2, "UU") != 0) return std::nullopt;
    const std::uint32_t dataLength = platform::getU32(bytes, at);
    if (dataLength < kLogonNameWidth || dataLength > bytes.size() - at - kMarkerSize) return std::nullopt;
    std::string name = bytes.substr(at + kMarkerSize, kLogonNameWidth);
    names.push_back(name.substr(0, name.find('\0')));
    at += kMarkerSize + dataLength;
  }
  return names;
}

std::optional<std::string> undoCheckoutLine(const std::string& path, const std::string& user,
                                            const std::string& password) {
  if (!isBatchSafe(path) || !isBatchSafe(user) || user.find_first_of(" \t") != std::string::npos ||
      !isBatchSafe(password) || password.find_first_of(" \t") != std::string::npos)
    return std::nullopt;
  return "ss undocheckout \"" + quotedCommandText(path) + "\" -Y" + unquotedCommandText(user) + "," +
         unquotedCommandText(password) + "\n";
}

int runLockedlist(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const std::string& workingDirectory) {
  if (args.size() != 1 || runner::isHelpWord(args[0])) {
    printUsage(out);
    return kLockedlistUsage;
  }
  const std::string directory = workingDirectory.empty() ? "." : workingDirectory;
  std::string undoPassword = platform::environmentValue(kUndoPasswordSetting);
  if (undoPassword.empty()) undoPassword = kDefaultUndoPassword;

  // 1. The users of um.dat, read record by record.
  const std::string userFilePath = platform::databaseFilePath(args[0], "um.dat");
  // Only a plain file: a FIFO in its place would hold the run up.
  platform::File userFile = platform::File::open(userFilePath, platform::OpenMode::ReadDatabaseFile);
  if (!userFile.isOpen()) {
    out << platform::formatText("\n Unable to open [%s]\n", userFilePath.c_str()) << std::flush;
    return kLockedlistUserFileNotOpened;
  }
  out << "\n Commencing user um.dat file scan." << std::flush;
  std::string bytes;
  {
    std::optional<std::uint64_t> size = userFile.size();
    bytes.resize(size.value_or(0));
    std::int64_t got = size ? userFile.read(bytes.data(), bytes.size()) : -1;
    userFile.close();
    if (got < 0 || static_cast<std::uint64_t>(got) != bytes.size()) {
      out << platform::formatText("\n Error reading file [%s] into memory", userFilePath.c_str()) << std::flush;
      return kLockedlistUserFileNotRead;
    }
  }
  out << "\n um.dat file read in.\n Commencing user extract scan.\n" << std::flush;
  std::optional<std::vector<std::string>> names = userNamesOf(bytes);
  if (!names) {
    out << platform::formatText("\n Error reading file [%s] into memory", userFilePath.c_str()) << std::flush;
    return kLockedlistUserFileNotRead;
  }
  UserTable users;
  for (const std::string& name : *names) {
    if (users.full()) {
      out << platform::formatText("\n ERROR : Vault User Table limit [%d] exceeded", kUserTableRows) << std::flush;
      return kLockedlistUserTableFull;
    }
    users.add({true, name, 0});
    out << platform::formatText("\n User %zu %s", users.rows().size(), name.c_str());
  }
  const std::size_t listedUsers = users.rows().size();
  out << platform::formatText("\n\n um.dat processing completed : %zu user records found\n", listedUsers) << std::flush;

  // 2. The batch and the wait.
  platform::removeFile(batchName);
  platform::removeFile(reportName);
  platform::removeFile(workFileName);
  out << platform::formatText("\n Pass 1 : Generating %s", batchName) << std::flush;
  const std::string command = platform::formatText("ss status $/ -r -I- >%s", workFileName);
  if (!writeBatch(batchName, command)) {
    out << platform::formatText("\n Pass 1 ERROR : Unable to generate command file %s", batchName) << std::flush;
    return kLockedlistBatchNotWritten;
  }
  out << platform::formatText("\n Pass 2 : Executing %s", command.c_str()) << std::flush;
  platform::RunningBatch running;
  if (runBatchFile(batchName, directory, err, running) == 0) {
    out << platform::formatText("\n Pass 1 ERROR executing %s\n", batchName) << std::flush;
    return kLockedlistNotStarted;
  }
  out << "\n Pass 2 : Waiting for Vault" << std::flush;
  platform::LineReader listing;
  listing.attach(waitForWorkFile(workFileName, kLockedlistWait, out, err, &running));

  // 3. The report and the undo-checkout batch.
  platform::ReportWriter report;
  if (!report.open(reportName)) {
    out << platform::formatText("\n Pass 1 ERROR : Unable to generate output file %s", reportName) << std::flush;
    return kLockedlistReportNotWritten;
  }
  platform::ReportWriter undo;
  if (!undo.open(undoBatchName)) {
    out << platform::formatText("\n Pass 1 ERROR : Unable to generate output file %s", undoBatchName) << std::flush;
    return kLockedlistUndoBatchNotWritten;
  }
  report.write(platform::formatText("%s v%s    Vault Checked Out Files list          %s\n", commandWord, versionText,
                                    platform::dateText(platform::now()).c_str()));
  report.write("[N] indicates user is not in the current user list\n\n");
  report.write("[N] User Logon           Date     Project/File Name\n");

  // 4. The status listing.
  bool noFiles = false;
  std::string project;
  std::string brokenHeader;   // a header the client broke over more than one line
  bool inBrokenHeader = false;
  std::string previousUser;
  std::string line;
  while (listing.next(line)) {
    if (line.find("No checked out files found") != std::string::npos) {
      noFiles = true;
      break;
    }
    if (line.empty()) continue;
    if (inBrokenHeader || line[0] == '$') {
      std::string header = inBrokenHeader ? brokenHeader + line : line;
      std::size_t colon = header.rfind(':');
      if (colon == std::string::npos) {
        brokenHeader = header;
        inBrokenHeader = true;
        continue;
      }
      project = header.substr(0, colon);
      inBrokenHeader = false;
      continue;
    }
    std::size_t slash = line.find('/');
    if (slash == std::string::npos || slash < 2 || slash + 3 >= line.size() || line[slash + 3] != '/') continue;
    // A line shorter than its columns is no check-out line.
    if (line.size() < kUserColumn + kUserWidth || slash - 2 + kDateWidth > line.size()) continue;
    const std::string date = line.substr(slash - 2, kDateWidth);
    const std::string fileField = line.substr(0, kFileWidth);
    const std::string userField = line.substr(kUserColumn, kUserWidth);
    const std::string user = userField.substr(0, userField.find(' '));

    if (user != previousUser) {
      report.write("\n");
      previousUser = user;
    }
    bool listed = false;
    bool ambiguous = false;
    if (std::optional<std::size_t> row = users.find(user)) {
      users[*row].count += 1;
      listed = users[*row].listed;
    } else {
      // A name as wide as the column may have been cut short: a um.dat user
      // it begins is that user; more than one cannot be told apart.
      std::vector<std::size_t> matches;
      if (user.size() == kUserWidth) matches = users.listedWithPrefix(user);
      if (matches.size() == 1) {
        users[matches[0]].count += 1;
        listed = true;
      } else if (matches.size() > 1) {
        ambiguous = true;
        listed = true;
      } else {
        if (users.full()) {
          out << platform::formatText("\n ERROR : Vault User Table limit [%d] exceeded", kUserTableRows)
              << std::flush;
          return kLockedlistUserTableFull;
        }
        users.add({false, user, 1});
      }
    }
    const std::string entry = platform::formatText("%3.3s %-20.20s %8.8s %s/%s\n", listed ? "" : "[N]", user.c_str(),
                                                   date.c_str(), project.c_str(), fileField.c_str());
    report.write(entry);
    out << entry;

    if (listed && !ambiguous) continue;
    std::string file = fileField.substr(0, fileField.find_last_not_of(' ') + 1);
    const std::string path = project + "/" + file;
    std::optional<std::string> command = undoCheckoutLine(path, user, undoPassword);
    if (ambiguous || !command) {
      out << platform::formatText(
                 "\n WARNING : the check-out of [%s] by [%s] is not written to %s: %s\n", visibleText(path).c_str(),
                 visibleText(user).c_str(), undoBatchName,
                 ambiguous ? "the user name is cut short and begins more than one user's name"
                           : "the path, the user name or the password holds a double quote, CR, LF or NUL")
          << std::flush;
      undo.write(ambiguous ? "rem A check-out whose user cannot be told apart from other users was left out\n"
                           : "rem A check-out whose path or user name a batch line cannot carry was left out\n");
      continue;
    }
    undo.write(*command);
  }
  const bool listingRead = !listing.failed();
  listing.close();
  if (!listingRead) {
    out << platform::formatText("\n ERROR : Unable to read %s to its end", workFileName) << std::flush;
    return kLockedlistReportNotWritten;
  }

  // 5. The users met only in the listing.
  if (users.rows().size() > listedUsers) {
    const std::string heading = "\nUsers not in the user list with files checked out!\n";
    report.write(heading);
    out << heading;
    for (std::size_t i = listedUsers; i < users.rows().size(); ++i) {
      const std::string row = platform::formatText("%3.3s %-20.20s %8.1d\n", "[N]", users.rows()[i].name.c_str(),
                                                   users.rows()[i].count);
      report.write(row);
      out << row;
    }
  }
  out << platform::formatText("\n\n Vault checked out report has been written to %s.", reportName) << std::flush;
  if (noFiles) {
    for (const auto& advice : kAdvice) {
      out << advice[1] << advice[0];
      report.write(platform::formatText("\n%s\n", advice[0]));
    }
    out << std::flush;
  }
  if (!report.commit()) {
    out << platform::formatText("\n Pass 1 ERROR : Unable to generate output file %s", reportName) << std::flush;
    return kLockedlistReportNotWritten;
  }
  if (!undo.commit()) {
    out << platform::formatText("\n Pass 1 ERROR : Unable to generate output file %s", undoBatchName) << std::flush;
    return kLockedlistUndoBatchNotWritten;
  }
  out << platform::formatText("\n\n %s completed.\n", commandWord) << std::flush;
  return kLockedlistCompleted;
}

}  // namespace clientreports

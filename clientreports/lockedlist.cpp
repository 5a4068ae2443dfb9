#include "clientreports/lockedlist.h"

#include <optional>
#include <string_view>
#include <unordered_map>

#include "clientbatch/clientbatch.h"
#include "recordlib/userscan.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/report.h"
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
// The status listing is opened for reading and writing, every 25 seconds.
constexpr clientbatch::WaitSettings statusWait{25000, ".", true, false};
// How much of a project header that cannot be completed its warning shows.
constexpr std::size_t kShownHeaderCharacters = 200;

// Columns of a check-out line of the status listing.
constexpr std::size_t kFileWidth = 19;     // columns 0 to 18
constexpr std::size_t kUserColumn = 20;
constexpr std::size_t kUserWidth = 14;     // columns 20 to 33
constexpr std::size_t kDateWidth = 8;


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
  // The um.dat users whose names begin with prefix. The um.dat users are
  // all in before the first search: each prefix is searched for once.
  const std::vector<std::size_t>& listedWithPrefix(const std::string& prefix) {
    auto [found, added] = prefixMatches_.try_emplace(prefix);
    if (added) {
      for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].listed && rows_[i].name.compare(0, prefix.size(), prefix) == 0) found->second.push_back(i);
    }
    return found->second;
  }
  UserRow& operator[](std::size_t i) { return rows_[i]; }
  const std::vector<UserRow>& rows() const { return rows_; }

 private:
  std::vector<UserRow> rows_;
  std::unordered_map<std::string, std::size_t> index_;
  std::unordered_map<std::string, std::vector<std::size_t>> prefixMatches_;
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

std::optional<std::string> undoCheckoutLine(const std::string& path, const std::string& user,
                                            const std::string& password) {
  using clientbatch::isBatchSafe;
  if (!isBatchSafe(path) || !isBatchSafe(user) || user.find_first_of(" \t") != std::string::npos ||
      !isBatchSafe(password) || password.find_first_of(" \t") != std::string::npos)
    return std::nullopt;
  return "ss undocheckout \"" + clientbatch::quotedCommandText(path) + "\" -Y" +
         clientbatch::unquotedCommandText(user) + "," + clientbatch::unquotedCommandText(password) + "\n";
}

namespace {

// A header that the listing shows to be cut short: it names no project, and
// the check-outs below it have none.
std::string dropBrokenHeader(StatusListingState& state) {
  state.inBrokenHeader = false;
  state.projectKnown = false;
  state.project.clear();
  return state.brokenHeader;
}

}  // namespace

StatusLine readStatusLine(StatusListingState& state, const std::string& line) {
  StatusLine read;
  if (line.find("No checked out files found") != std::string::npos) {
    read.noFiles = true;
    return read;
  }
  if (line.empty()) return read;
  // A check-out line by its columns: the date's slashes at their places
  // and the line as long as the user's column. It is never part of a header.
  const std::size_t slash = line.find('/');
  const bool checkout = slash != std::string::npos && slash >= 2 && slash + 3 < line.size() &&
                        line[slash + 3] == '/' && line.size() >= kUserColumn + kUserWidth &&
                        slash - 2 + kDateWidth <= line.size();
  if (state.inBrokenHeader && checkout) read.droppedHeader = dropBrokenHeader(state);
  if (state.inBrokenHeader || line[0] == '$') {
    // Only the new line can hold the colon: the text gathered so far has none.
    const std::size_t colon = line.rfind(':');
    const std::size_t joined = state.inBrokenHeader ? state.brokenHeader.size() : 0;
    if (!state.inBrokenHeader) state.brokenHeader.clear();
    state.brokenHeader += line;
    if (colon == std::string::npos) {
      state.inBrokenHeader = true;
      return read;
    }
    state.project.assign(state.brokenHeader, 0, joined + colon);
    state.projectKnown = true;
    state.inBrokenHeader = false;
    return read;
  }
  if (!checkout) return read;
  const std::string_view text(line);
  const std::string_view userField = text.substr(kUserColumn, kUserWidth);
  read.checkout = StatusCheckout{.date = text.substr(slash - 2, kDateWidth),
                                 .fileField = text.substr(0, kFileWidth),
                                 .user = userField.substr(0, userField.find(' ')),
                                 .project = state.project,
                                 .projectKnown = state.projectKnown};
  return read;
}

std::optional<std::string> endStatusListing(StatusListingState& state) {
  if (!state.inBrokenHeader) return std::nullopt;
  return dropBrokenHeader(state);
}

namespace {

// Reads the users of um.dat into the table; the exit code when the run ends
// here.
std::optional<int> readUsers(const std::string& dataDirectory, UserTable& users, std::ostream& out) {
  const std::string userFilePath = platform::databaseFilePath(dataDirectory, "um.dat");
  recordlib::UserScan scan = recordlib::scanUserFile(userFilePath);
  if (scan.end == recordlib::UserScanEnd::NotOpened) {
    out << platform::formatText("\n Unable to open [%s]\n", userFilePath.c_str()) << std::flush;
    return kLockedlistUserFileNotOpened;
  }
  out << "\n Commencing user um.dat file scan." << std::flush;
  if (scan.end != recordlib::UserScanEnd::NotRead && scan.end != recordlib::UserScanEnd::NoMemory)
    out << "\n um.dat file read in.\n Commencing user extract scan.\n" << std::flush;
  if (scan.end != recordlib::UserScanEnd::Read) {
    out << platform::formatText("\n Error reading file [%s] into memory", userFilePath.c_str()) << std::flush;
    return kLockedlistUserFileNotRead;
  }
  for (const std::string& name : scan.names) {
    if (users.full()) {
      out << platform::formatText("\n ERROR : Vault User Table limit [%d] exceeded", kUserTableRows) << std::flush;
      return kLockedlistUserTableFull;
    }
    users.add({true, name, 0});
    out << platform::formatText("\n User %zu %s", users.rows().size(), platform::shownName(name).c_str());
  }
  out << platform::formatText("\n\n um.dat processing completed : %zu user records found\n", users.rows().size())
      << std::flush;
  return std::nullopt;
}

// Has the client write the status listing; the exit code when the run ends
// here.
std::optional<int> listCheckouts(const std::string& directory, const platform::FileLock* directoryLock,
                                 platform::LineReader& listing, std::ostream& out, std::ostream& err) {
  const std::string command = platform::formatText("ss status $/ -r -I- >%s", workFileName);
  const clientbatch::ClientBatch batch{
      .batchName = batchName,
      .text = command,
      .workFile = workFileName,
      .directory = directory,
      .directoryLock = directoryLock,
      .wait = statusWait,
      .generating = platform::formatText("\n Pass 1 : Generating %s", batchName),
      .executing = platform::formatText("\n Pass 2 : Executing %s", command.c_str()),
      .waiting = "\n Pass 2 : Waiting for Vault",
      .notWritten = platform::formatText("\n Pass 1 ERROR : Unable to generate command file %s", batchName),
      .notStarted = platform::formatText("\n Pass 1 ERROR executing %s\n", batchName),
  };
  clientbatch::ClientBatchResult started = clientbatch::runClientBatch(batch, out, err);
  if (started.end == clientbatch::ClientBatchEnd::NotWritten) return kLockedlistBatchNotWritten;
  if (started.end == clientbatch::ClientBatchEnd::NotStarted) return kLockedlistNotStarted;
  listing.attach(std::move(started.workFile));
  return std::nullopt;
}

// The report and the undo-checkout batch as the status listing fills them.
// unco.bat holds the undo password: it is owner-only from its creation and
// its temporary never outlives the run.
struct CheckoutOutputs {
  platform::ReportWriter report;
  clientbatch::PasswordBatch undoSecret{undoBatchName, clientbatch::PasswordBatch::End::HandedOver};
  platform::ReportWriter undo;
  bool noFiles = false;
};

// Opens the report and the undo-checkout batch and writes the report's
// head; the exit code when either cannot be opened.
std::optional<int> openOutputs(CheckoutOutputs& outputs, std::ostream& out) {
  if (!outputs.report.open(reportName)) {
    out << platform::formatText("\n Pass 1 ERROR : Unable to generate output file %s", reportName) << std::flush;
    return kLockedlistReportNotWritten;
  }
  if (!outputs.undo.open(undoBatchName, clientbatch::batchAccess(&outputs.undoSecret))) {
    out << platform::formatText("\n Pass 1 ERROR : Unable to generate output file %s", undoBatchName) << std::flush;
    return kLockedlistUndoBatchNotWritten;
  }
  outputs.report.write(platform::formatText("%s v%s    Vault Checked Out Files list          %s\n", commandWord,
                                            versionText, platform::dateText(platform::now()).c_str()));
  outputs.report.write("[N] indicates user is not in the current user list\n\n");
  outputs.report.write("[N] User Logon           Date     Project/File Name\n");
  return std::nullopt;
}

// Looks the user of a check-out up: listed when a um.dat user, ambiguous
// when a name cut short begins more than one; a user met for the first
// time is appended. The exit code when the table is full.
std::optional<int> countCheckout(UserTable& users, const std::string& user, bool& listed, bool& ambiguous,
                                 std::ostream& out) {
  listed = false;
  ambiguous = false;
  if (std::optional<std::size_t> row = users.find(user)) {
    users[*row].count += 1;
    listed = users[*row].listed;
    return std::nullopt;
  }
  // A name as wide as the column may have been cut short: a um.dat user it
  // begins is that user; more than one cannot be told apart.
  static const std::vector<std::size_t> none;
  const std::vector<std::size_t>& matches = user.size() == kUserWidth ? users.listedWithPrefix(user) : none;
  if (matches.size() == 1) {
    users[matches[0]].count += 1;
    listed = true;
  } else if (matches.size() > 1) {
    ambiguous = true;
    listed = true;
  } else {
    if (users.full()) {
      out << platform::formatText("\n ERROR : Vault User Table limit [%d] exceeded", kUserTableRows) << std::flush;
      return kLockedlistUserTableFull;
    }
    users.add({false, user, 1});
  }
  return std::nullopt;
}

// The undo-checkout line of a check-out by a user who is not listed, or a
// rem line (with a warning) when it cannot be written.
void writeUndoLine(CheckoutOutputs& outputs, const std::string& path, const std::string& user, bool ambiguous,
                   const std::string& undoPassword, std::ostream& out) {
  std::optional<std::string> command = undoCheckoutLine(path, user, undoPassword);
  if (!ambiguous && command) {
    outputs.undo.write(*command);
    return;
  }
  out << platform::formatText("\n WARNING : the check-out of [%s] by [%s] is not written to %s: %s\n",
                              platform::shownName(path).c_str(), platform::shownName(user).c_str(),
                              undoBatchName,
                              ambiguous ? "the user name is cut short and begins more than one user's name"
                                        : "the path, the user name or the password holds a double quote, CR, LF or NUL")
      << std::flush;
  outputs.undo.write(ambiguous ? "rem A check-out whose user cannot be told apart from other users was left out\n"
                               : "rem A check-out whose path or user name a batch line cannot carry was left out\n");
}

// Text as printf's "%s" takes it: up to its first NUL.
std::string_view untilNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// The report line of one check-out into entry, as "%3.3s %-20.20s %8.8s
// %s/%s\n" formats the marker, the user, the date, the project and the file
// field.
void checkoutLine(std::string& entry, bool listed, std::string_view user, std::string_view date,
                  std::string_view project, std::string_view fileField) {
  user = untilNul(user).substr(0, 20);
  date = untilNul(date).substr(0, 8);
  entry.assign(listed ? "    " : "[N] ");
  entry.append(user).append(20 - user.size(), ' ').append(" ");
  entry.append(8 - date.size(), ' ').append(date).append(" ");
  entry.append(untilNul(project)).append("/").append(untilNul(fileField));
  // Control characters of the user, project or file name show as "?".
  platform::maskControlCharacters(entry);
  entry += '\n';
}

// Reads the status listing: each check-out into the report and, for a user
// who is not listed, into the undo-checkout batch. The exit code when the
// run ends here.
std::optional<int> readStatusListing(platform::LineReader& listing, UserTable& users, CheckoutOutputs& outputs,
                                     const std::string& undoPassword, std::ostream& out) {
  StatusListingState state;
  std::string previousUser;
  std::string line;
  // Texts of one check-out, their room kept from line to line.
  std::string user;
  std::string entry;
  std::string path;
  // The check-out lines reach the console in large pieces; the warnings
  // below still reach it at once.
  runner::GatheredConsole gathered(out);
  // A header that a check-out line or the listing's end cuts short names no
  // project: it is reported, and the check-outs below it get no undo line.
  // A header joined from a great many lines is shown by its start and its
  // length, so the warning stays a line of the console.
  auto dropBrokenHeader = [&](const std::string& header) {
    std::string shown = platform::shownName(std::string_view(header).substr(0, kShownHeaderCharacters));
    std::string length;
    if (header.size() > kShownHeaderCharacters) {
      shown += "...";
      length = platform::formatText(" (the first %zu of %zu characters)", kShownHeaderCharacters, header.size());
    }
    out << platform::formatText("\n WARNING : the project header [%s]%s of %s has no \":\"; the check-outs below "
                                "it are listed without their project and left out of %s\n",
                                shown.c_str(), length.c_str(), workFileName, undoBatchName)
        << std::flush;
  };
  while (listing.next(line)) {
    StatusLine read = readStatusLine(state, line);
    if (read.noFiles) {
      outputs.noFiles = true;
      break;
    }
    if (read.droppedHeader) dropBrokenHeader(*read.droppedHeader);
    if (!read.checkout) continue;
    const StatusCheckout& checkout = *read.checkout;
    user.assign(checkout.user);

    if (user != previousUser) {
      outputs.report.write("\n");
      previousUser = user;
    }
    bool listed = false;
    bool ambiguous = false;
    if (std::optional<int> ended = countCheckout(users, user, listed, ambiguous, out)) return *ended;
    checkoutLine(entry, listed, user, checkout.date, checkout.project, checkout.fileField);
    outputs.report.write(entry);
    out << entry;

    if (listed && !ambiguous) continue;
    if (!checkout.projectKnown) {
      outputs.undo.write("rem A check-out whose project the listing did not name was left out\n");
      continue;
    }
    const std::string_view file = checkout.fileField.substr(0, checkout.fileField.find_last_not_of(' ') + 1);
    path.assign(checkout.project).append("/").append(file);
    writeUndoLine(outputs, path, user, ambiguous, undoPassword, out);
  }
  if (std::optional<std::string> header = endStatusListing(state)) dropBrokenHeader(*header);
  const bool listingRead = !listing.failed();
  listing.close();
  if (!listingRead) {
    out << platform::formatText("\n ERROR : Unable to read %s to its end", workFileName) << std::flush;
    return kLockedlistReportNotWritten;
  }
  return std::nullopt;
}

// The users met only in the listing, the closing lines and the advice when
// nothing is checked out; then the report and the batch put in place.
int finishOutputs(const UserTable& users, std::size_t listedUsers, CheckoutOutputs& outputs, std::ostream& out) {
  if (users.rows().size() > listedUsers) {
    const std::string heading = "\nUsers not in the user list with files checked out!\n";
    outputs.report.write(heading);
    out << heading;
    for (std::size_t i = listedUsers; i < users.rows().size(); ++i) {
      const std::string row = platform::formatText("%3.3s %-20.20s %8.1d\n", "[N]",
                                                   platform::shownName(users.rows()[i].name).c_str(),
                                                   users.rows()[i].count);
      outputs.report.write(row);
      out << row;
    }
  }
  out << platform::formatText("\n\n Vault checked out report has been written to %s.", reportName) << std::flush;
  if (outputs.noFiles) {
    for (const auto& advice : kAdvice) {
      out << advice[1] << advice[0];
      outputs.report.write(platform::formatText("\n%s\n", advice[0]));
    }
    out << std::flush;
  }
  if (!outputs.report.commit()) {
    out << platform::formatText("\n Pass 1 ERROR : Unable to generate output file %s", reportName) << std::flush;
    return kLockedlistReportNotWritten;
  }
  if (!outputs.undo.commit()) {
    out << platform::formatText("\n Pass 1 ERROR : Unable to generate output file %s", undoBatchName) << std::flush;
    return kLockedlistUndoBatchNotWritten;
  }
  out << platform::formatText("\n\n %s completed.\n", commandWord) << std::flush;
  return kLockedlistCompleted;
}

}  // namespace

int runLockedlist(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const std::string& workingDirectory, const runner::WorkingDirectoryLock& lock) {
  if (args.size() != 1 || runner::isHelpWord(args[0])) {
    printUsage(out);
    return kLockedlistUsage;
  }
  const std::string directory = workingDirectory.empty() ? "." : workingDirectory;
  std::string undoPassword = platform::environmentValue(kUndoPasswordSetting);
  if (undoPassword.empty()) undoPassword = kDefaultUndoPassword;
  // The password stands unquoted in every undo-checkout command: a setting
  // that no command line can carry is refused before anything is done.
  const bool carried = clientbatch::isBatchSafe(undoPassword);
  if (!carried || undoPassword.find_first_of(" \t") != std::string::npos) {
    out << platform::formatText("\n ERROR : the setting %s holds %s, which the undo-checkout command line "
                                "cannot carry\n",
                                kUndoPasswordSetting, carried ? "a blank or a tab" : "a double quote, CR, LF or NUL")
        << std::flush;
    return kLockedlistUsage;
  }

  UserTable users;
  if (std::optional<int> ended = readUsers(args[0], users, out)) return *ended;
  const std::size_t listedUsers = users.rows().size();
  platform::LineReader listing;
  if (std::optional<int> ended = listCheckouts(directory, lock.lock, listing, out, err)) return *ended;
  // A report of an earlier run stays until the client has given a listing:
  // a run whose client failed leaves it, and unco.bat, as they were.
  platform::removeEarlierOutput(reportName);
  CheckoutOutputs outputs;
  if (std::optional<int> ended = openOutputs(outputs, out)) return *ended;
  if (std::optional<int> ended = readStatusListing(listing, users, outputs, undoPassword, out)) return *ended;
  return finishOutputs(users, listedUsers, outputs, out);
}

}  // namespace clientreports

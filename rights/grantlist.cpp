// grantlist: the three listings over um.dat and rights.dat.
//
// Both user listings read um.dat from its start with the older record reader
// and follow each user's chain of rights blocks in rights.dat; every entry
// names a project record, whose number gives the project's physical name.
// A project is resolved (logical path, then the deleted-state walk) the first
// time it is met and kept in the project cache, in first-met order with a
// hash index on its case-folded physical name; the destroy listing and the
// summary only read the cache. The walks share one index of the children of
// the projects they pass, so each project's data file is read once a run.
//
// Everything printed goes through report(): to the console and, when it could
// be created, into grantlist.txt. The report is written aside and renamed
// into place when the run ends, also on a failure: it then holds the same
// text as the console, the failure's message included.
#include "rights/grantlist.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "nameresolve/namewalks.h"
#include "nameresolve/olderinfocode.h"
#include "nameresolve/olderreader.h"
#include "nameresolve/physicalnames.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/report.h"
#include "platform/text.h"
#include "recordlib/namesfile.h"
#include "recordlib/recordstream.h"
#include "rights/deletedwalk.h"
#include "rights/rightschain.h"
#include "rights/rightsfile.h"

namespace rights {

namespace {

using nameresolve::InfoCodeStatus;

constexpr const char* commandWord = kGrantlistProgram.word;
constexpr const char* reportFileName = "grantlist.txt";

// One project met in the rights, resolved once.
struct ProjectCacheEntry {
  std::string physicalName;
  std::string logicalPath;   // empty when it could not be resolved
  std::string status;        // "", "Deleted", "Missing" or "ERROR"
  int users = 0;             // entries naming it in the listing of all rights
  std::string lastUser;      // logon name of the last user whose rights named it
  std::string info;          // " (message)" of the resolution, or empty
};

struct ProjectCache {
  std::vector<ProjectCacheEntry> rows;                    // first-met order
  std::unordered_map<std::string, std::size_t> index;     // lower-case physical name -> row
};

// A failure that ends the run: its exit code (the message is already out).
struct RunEnd {
  int exitCode;
};

struct GrantRun {
  explicit GrantRun(std::ostream& console) : out(console), gathered(console) {}
  GrantRun(const GrantRun&) = delete;
  GrantRun& operator=(const GrantRun&) = delete;
  std::ostream& out;
  // The listing's text reaches the console in large pieces; what is
  // gathered goes out however the run ends.
  runner::GatheredConsole gathered;
  std::string umPath;
  std::string rightsPath;
  std::string namesPath;
  recordlib::RecordStream um;
  recordlib::RecordStream rightsFile;
  platform::ReportWriter reportFile;   // written only when it could be created
  ProjectCache cache;
  nameresolve::ChildIndex children;    // the children of every project the walks went through
  std::unordered_map<std::uint32_t, std::string> projectNames;   // rights.dat offset -> physical name read there
};

// ---------------------------------------------------------------------------
// Output.

// A message for the console only: it reaches the console at once, after the
// listing's text gathered before it (as the walks' diagnostic lines do).
void consoleMessage(GrantRun& run, const std::string& text) { run.out << text << std::flush; }

void report(GrantRun& run, const std::string& text) {
  run.out << text;
  run.reportFile.write(text);
}

void printSeparator(GrantRun& run) { report(run, "\n\n " + std::string(77, '-') + "\n"); }

void printUsage(std::ostream& out) {
  out << runner::usageHeader(kGrantlistProgram, ":");
  out << platform::formatText("\n %s PathToVaultDataDirectory\n", commandWord);
  out << "\n Example";
  out << platform::formatText("\n %s s:\\vault\\data\n", commandWord);
}

// Ends the run on a failure whose message the status holds; the message
// goes out as it is, or on a line of its own.
[[noreturn]] void endRun(GrantRun& run, const InfoCodeStatus& status, bool ownLine = false) {
  report(run, ownLine ? "\n " + status.message : status.message);
  throw RunEnd{255 + status.code};
}

std::string formatRightsBits(std::uint16_t rights) {
  if (rights == 0) return "None";
  std::string letters(7, ' ');
  if (rights & kRightRead) letters[0] = 'R';
  if (rights & kRightCheckIn) letters[2] = 'C';
  if (rights & kRightAdd) letters[4] = 'A';
  if (rights & kRightDestroy) letters[6] = 'D';
  return letters;
}

const char* stateText(UserState state) {
  switch (state) {
    case UserState::Normal: return "";
    case UserState::ReadOnly: return "Read-Only";
    default: return "Unknown";
  }
}

// printf's "%-W.Ws" of a text: at most `width` characters, up to a NUL, and
// blanks after it to `width`.
void appendColumn(std::string& line, const std::string& text, std::size_t width) {
  const std::string_view shown = std::string_view(text.c_str()).substr(0, width);
  line += shown;
  line.append(width - shown.size(), ' ');
}

// "\n     %-7.7s %-8.8s  %-10.10s %s %s" of the rights, the physical name,
// the status, the logical path and the info: the line of each project of a
// user, built without the printf machinery (there is one per right).
std::string projectLine(const std::string& letters, const ProjectCacheEntry& row) {
  std::string line = "\n     ";
  appendColumn(line, letters, 7);
  line += ' ';
  appendColumn(line, row.physicalName, 8);
  line += "  ";
  appendColumn(line, row.status, 10);
  line += ' ';
  line += row.logicalPath.c_str();
  line += ' ';
  line += row.info.c_str();
  return line;
}

void printUserLine(GrantRun& run, int userNumber, const UURecord& user) {
  report(run, platform::formatText("\n\n %3.3d %-10.10s  %-31.31s", userNumber, stateText(user.state),
                                   user.logonName.c_str()));
}

// ---------------------------------------------------------------------------
// Projects.

// The physical name of the project record at `offset`; empty when the record
// cannot be read (said on the console only, each time). A record read once is
// not read again: many entries name one project.
std::string expandProject(GrantRun& run, std::uint32_t offset) {
  if (auto known = run.projectNames.find(offset); known != run.projectNames.end()) return known->second;
  if (!run.rightsFile.seek(offset)) {
    consoleMessage(run, platform::formatText("\n expandProject() ERROR [%d]: Unable to seek to rights_project_record at offset [%x] in %s",
                                             -1, offset, run.rightsPath.c_str()));
    return "";
  }
  unsigned char bytes[kRightsProjectRecordSize];
  const std::size_t got = run.rightsFile.read(bytes, sizeof bytes);
  const std::optional<std::uint32_t> number = readProjectNumber({bytes, got});
  if (!number) {
    consoleMessage(run, platform::formatText(
                            "\n expandProject() ERROR [%d] Rights_project_record not read at offset [%x] from %s",
                            static_cast<int>(got), offset, run.rightsPath.c_str()));
    return "";
  }
  return run.projectNames.emplace(offset, nameresolve::numberToPhysicalName(static_cast<std::int64_t>(*number)))
      .first->second;
}

const char* statusOfCode(int code) {
  if (code == 0) return "";
  if (code >= nameresolve::kSpecificallyDeleted && code <= nameresolve::kBothDeleted) return "Deleted";
  if (code == -39) return "Missing";
  return "ERROR";
}

ProjectCacheEntry& lookupProject(GrantRun& run, const std::string& physicalName, bool countUser) {
  const std::string key = platform::lowerCase(physicalName);
  if (auto hit = run.cache.index.find(key); hit != run.cache.index.end()) {
    ProjectCacheEntry& row = run.cache.rows[hit->second];
    if (countUser) ++row.users;
    return row;
  }
  ProjectCacheEntry row;
  row.physicalName = physicalName;
  std::string logical;
  if (nameresolve::physicalToLogical(logical, physicalName).code == 0) row.logicalPath = std::move(logical);
  std::string walked;
  const InfoCodeStatus& status = isLogicalFileDeleted(walked, row.logicalPath, &run.children);
  // The path was walked as the database spells it; it is shown with its
  // control characters as "?".
  platform::maskControlCharacters(row.logicalPath);
  row.status = statusOfCode(status.code);
  if (!status.message.empty()) row.info = " (" + status.message + ")";
  row.users = 1;
  run.cache.index.emplace(key, run.cache.rows.size());
  run.cache.rows.push_back(std::move(row));
  return run.cache.rows.back();
}

// ---------------------------------------------------------------------------
// The listings.

// Walks one user's chain and prints the user's lines; returns the number of
// project lines printed. A chain that returns to one of its blocks, a block
// that names more entries than it holds or one that cannot be read ends the
// run.
int printUserRights(GrantRun& run, int userNumber, const UURecord& user, int& problemCount, bool destroyOnly) {
  int printed = 0;
  bool problem = false;
  const bool whole = walkRightsChain(run.rightsFile, run.rightsPath, user, [&](std::uint32_t, const UserRightsBlock& block) {
    for (int i = 0; i < block.usedEntries(); ++i) {
      const UserRightsEntry& entry = block.entries[static_cast<std::size_t>(i)];
      const std::string letters = formatRightsBits(entry.rights);
      const std::string physical = expandProject(run, entry.projectRecordOffset);
      ProjectCacheEntry& row = lookupProject(run, physical, !destroyOnly);
      row.lastUser = user.logonName;
      if (destroyOnly && (entry.rights & kRightDestroy) == 0) continue;
      if (printed == 0) printUserLine(run, userNumber, user);
      report(run, projectLine(letters, row));
      ++printed;
      if (!row.status.empty()) problem = true;
    }
  });
  if (!whole) {
    // A damaged chain's message stands on a line of its own.
    const InfoCodeStatus& status = nameresolve::getInfoCode();
    endRun(run, status, status.code == kRightsChainDamaged);
  }
  if (problem) ++problemCount;
  return printed;
}

void printRightsForUsers(GrantRun& run, bool destroyOnly) {
  if (!run.um.seek(0)) {
    endRun(run, nameresolve::reportInfoCode("printRightsForUsers()", -19, -1, 0u, 0L, "um.dat"));
  }
  report(run, destroyOnly ? "\n List of users with destroy rights\n" : "\n List all user rights\n");

  nameresolve::resetInfoCode();
  std::uint32_t offset = static_cast<std::uint32_t>(kUmHeaderSize);
  const recordlib::RecordView header = nameresolve::getXX(run.um, run.umPath, offset);
  const std::optional<std::uint16_t> userCount = header.empty() ? std::nullopt : huUserCount(header);
  if (!userCount) {
    endRun(run, nameresolve::reportInfoCode("printRightsForUsers()", -30, run.umPath.c_str()));
  }

  report(run, "\n\n     Read-Only   User  Status     Projects");
  report(run, "\n     Rights  Physical");
  int problemCount = 0;
  int destroyCount = 0;
  for (int userNumber = 1; userNumber <= *userCount; ++userNumber) {
    nameresolve::resetInfoCode();
    const recordlib::RecordView record = nameresolve::getXX(run.um, run.umPath, offset);
    std::optional<UURecord> user = record.empty() ? std::nullopt : readUURecord(record);
    // The logon name is only shown (listed, and named in messages).
    if (user) platform::maskControlCharacters(user->logonName);
    if (!user) {
      // A record too short for its fields is one the reader could not give.
      if (record.empty()) endRun(run, nameresolve::getInfoCode(), true);
      const std::uint32_t at = offset - static_cast<std::uint32_t>(record.size());
      endRun(run, nameresolve::reportInfoCode("printRightsForUsers()", -31, run.umPath.c_str(), static_cast<int>(at)),
             true);
    }
    if (printUserRights(run, userNumber, *user, problemCount, destroyOnly) > 0 && destroyOnly) ++destroyCount;
  }

  report(run, destroyOnly ? platform::formatText("\n\n Users with destroy rights = %d", destroyCount)
                          : platform::formatText("\n\n User Count = %d", *userCount));
  if (problemCount != 0) report(run, platform::formatText("\n Users with rights problems= %d", problemCount));
  report(run, "\n\n Rights may be listed which do not appear on the admin tool 'Rights for User' dialog.");
  report(run, "\n These rights DO appear on the admin tool 'Rights by Project' dialog.");
  report(run, "\n\n [End user rights listing]\n");
}

void printProjectSummary(GrantRun& run) {
  printSeparator(run);
  report(run, "\n Projects to which rights have been granted.\n");
  report(run, "\n\n Physical  #Users  Status    Project\n");
  for (const ProjectCacheEntry& row : run.cache.rows) {
    // A sound project of one user shows that user in the status column.
    const std::string status = row.users == 1 && row.status.empty() ? row.lastUser.substr(0, 12) : row.status;
    report(run, platform::formatText("\n %s  %5.0d   %-10.10s %s", row.physicalName.c_str(), row.users,
                                     status.c_str(), row.logicalPath.c_str()));
  }
  report(run, platform::formatText("\n\n Number of distinct projects = %d\n", static_cast<int>(run.cache.rows.size())));
}

// Puts the report, when it could be created, in place; false, after a
// message, when it could not be written, closed and put in place in full. A
// report that could not be created is no failure of the run.
bool putReportInPlace(GrantRun& run) {
  if (!run.reportFile.isOpen() || run.reportFile.commit()) return true;
  consoleMessage(run, platform::formatText("\n main() ERROR : %s could not be written completely. %s\n",
                                           reportFileName, platform::errorText(run.reportFile.error().native).c_str()));
  return false;
}

// Opens one of the database files; on failure ends the run with its code.
void openDatabaseFile(GrantRun& run, recordlib::RecordStream& stream, const std::string& path, int code) {
  if (stream.open(path)) return;
  endRun(run, nameresolve::reportInfoCode("main()", code, path.c_str()));
}

}  // namespace

int runGrantlist(const std::vector<std::string>& args, std::ostream& out, std::ostream&, const std::string&) {
  if (args.size() != 1 || runner::isSlashUsageRequest(args[0])) {
    printUsage(out);
    return kGrantlistUsage;
  }
  GrantRun run(out);
  const std::string& directory = args[0];
  run.umPath = platform::databaseFilePath(directory, "um.dat");
  run.rightsPath = platform::databaseFilePath(directory, "rights.dat");
  run.namesPath = platform::databaseFilePath(directory, "names.dat");

  // A report left by an earlier run goes first, so that a failed run never
  // leaves one that looks like its own.
  platform::removeEarlierOutput(reportFileName);
  if (!run.reportFile.open(reportFileName)) {
    out << nameresolve::reportInfoCode("main()", -5, reportFileName).message << std::flush;
  }

  // The walks read below the data directory and through the process's
  // names.dat, whose diagnostic lines go to the console only.
  nameresolve::setDataDirectory(directory);
  recordlib::NamesDatScope names(out);
  try {
    openDatabaseFile(run, run.um, run.umPath, -7);
    openDatabaseFile(run, run.rightsFile, run.rightsPath, -8);
    if (!nameresolve::openNamesDat(run.namesPath)) {
      endRun(run, nameresolve::reportInfoCode("main()", -9, run.namesPath.c_str()));
    }
    printRightsForUsers(run, false);
    printSeparator(run);
    printRightsForUsers(run, true);
    printProjectSummary(run);
  } catch (const RunEnd& end) {
    // The failure that ended the run keeps its exit code.
    putReportInPlace(run);
    return end.exitCode;
  }
  return putReportInPlace(run) ? kGrantlistSuccess : kGrantlistReportWriteFailed;
}

}  // namespace rights

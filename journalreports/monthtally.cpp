#include "journalreports/monthtally.h"

#include <cinttypes>
#include <unordered_map>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/report.h"
#include "platform/text.h"
#include "recordlib/userscan.h"

namespace journalreports {

namespace {

constexpr const char* commandWord = kMonthtallyProgram.word;
constexpr const char* versionText = kMonthtallyProgram.version;
constexpr const char* reportFileName = "monthtally.txt";
constexpr const char* monthNames = "JanFebMarAprMayJunJulAugSepOctNovDec";

std::string monthName(int month) { return std::string(monthNames + 3 * (month - 1), 3); }

// One row of the user table. Row 0 is "TOTALS": its counters are the grand
// total and the column totals.
struct UsageUserRow {
  bool listed = false;                 // found in um.dat
  std::string name;
  std::int64_t counters[13] = {};      // the total, then one per month column
};

void printUsage(std::ostream& out) {
  out << runner::usageHeader(kMonthtallyProgram, ":\n")
      << platform::formatText("\n %s -Ummccyy PathToVaultDataDirectory PathToTransactionLogDirectory\n", commandWord)
      << "\n           ^"
      << "\n           :.. Start month and Year for analysis"
      << "\n\n Example:"
      << platform::formatText("\n %s -U012000 s:\\vault\\data \"e:\\program files\\vault\"\n", commandWord);
}

// The month column of a month: column 1 is the start month.
int monthColumn(int month, int startMonth) {
  return month >= startMonth ? month - startMonth + 1 : month - startMonth + 13;
}

std::string reportRow(const char* marker, const std::string& name, const std::int64_t (&counters)[13]) {
  std::string line = platform::formatText("%3.3s %-20.20s", marker, platform::shownName(name).c_str());
  for (int column = 1; column <= 12; ++column) line += platform::formatText(" %8.1" PRId64, counters[column]);
  line += platform::formatText(" %9.1" PRId64 "\n", counters[0]);
  return line;
}

}  // namespace

std::optional<JournalRecord> parseJournalLine(std::string_view line, bool lineEnded) {
  // Words are separated by blanks only.
  std::size_t at = line.find_first_not_of(' ');
  auto nextWord = [&](std::string_view& word) {
    if (at >= line.size()) return false;
    std::size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    word = line.substr(at, end - at);
    at = line.find_first_not_of(' ', end);
    if (at == std::string_view::npos) at = line.size();
    return true;
  };
  std::string_view word;
  if (!nextWord(word) || word != "User:") return std::nullopt;
  JournalRecord record;
  bool hasUser = false, hasDate = false;
  while (nextWord(word)) {
    if (!hasUser) {
      record.user = std::string(word);
      hasUser = true;
    }
    // The line end belongs to the line's last word.
    const bool lineEndBehind = lineEnded && word.data() + word.size() == line.data() + line.size();
    if (std::size_t slash = word.find('/'); slash != std::string_view::npos) {
      // month/day/year: the day in the two characters behind the first "/",
      // the year from the fourth character behind it. A year text shorter
      // than four characters (a line end behind it counting as one) is a
      // two-digit year: up to 69 in this century, from 70 in the last.
      record.month = platform::parseLong(word);
      record.day = platform::parseLong(word.substr(slash + 1, 2));
      std::string_view yearText = slash + 4 < word.size() ? word.substr(slash + 4) : std::string_view();
      record.year = platform::parseLong(yearText);
      if (yearText.size() + (lineEndBehind ? 1 : 0) < 4) record.year += record.year <= 69 ? 2000 : 1900;
      hasDate = true;
    } else if ((word == "Time:" || word == "Date:") && !lineEndBehind) {
      // With the line end behind it the word is no longer one of these two:
      // it is read as a time below, of hour 0.
      continue;
    } else if (std::size_t colon = word.find(':'); colon != std::string_view::npos) {
      // hour:minute and "a" or "p"; 12 stays 12 either way. An hour outside
      // 1 to 12 makes the line one that cannot be used.
      record.hour = platform::parseLong(word);
      if (record.hour < 1 || record.hour > 12) return std::nullopt;
      record.minute = platform::parseLong(word.substr(colon + 1, 2));
      if (colon + 3 < word.size() && word[colon + 3] == 'p' && record.hour != 12) record.hour += 12;
    }
  }
  if (!hasUser || !hasDate || record.month < 1 || record.month > 12) return std::nullopt;
  return record;
}

std::string formatMonthColumnLabel(int month, int startMonth, int startYear) {
  std::string year = std::to_string(month < startMonth ? startYear + 1 : startYear);
  return monthName(month) + "-" + (year.size() > 2 ? year.substr(2, 2) : std::string());
}

namespace {

// The analysis period and the files of a run.
struct MonthtallyRun {
  int startMonth = 0;
  int startYear = 0;
  std::string userFilePath;
  std::string journalPath;
};

// Checks the arguments; the exit code when the run ends here.
std::optional<int> checkArguments(const std::vector<std::string>& args, MonthtallyRun& run, std::ostream& out) {
  if (args.size() < 3) {
    printUsage(out);
    return kMonthtallyUsage;
  }
  const std::string& option = args[0];
  const bool optionGiven = option.size() >= 2 && option[0] == '-' && (option[1] == 'U' || option[1] == 'u');
  run.startMonth = optionGiven && option.size() > 2 ? platform::parseLong(option.substr(2, 2)) : 0;
  if (run.startMonth < 1 || run.startMonth > 12) {
    out << "\nInvalid Usage start date month parameter";
    printUsage(out);
    return kMonthtallyUsage;
  }
  run.startYear = option.size() > 4 ? platform::parseLong(option.substr(4, 4)) : 0;
  if (run.startYear < 1990) {
    out << "\nInvalid Usage start date year parameter";
    printUsage(out);
    return kMonthtallyUsage;
  }
  run.userFilePath = platform::databaseFilePath(args[1], "um.dat");
  run.journalPath = platform::databaseFilePath(args[2], "transaction.log");
  out << platform::formatText("\nAnalyse Usage starting with Month %d Year %d\n", run.startMonth, run.startYear);
  return std::nullopt;
}

int userTableFull(std::ostream& out) {
  out << platform::formatText("\nERROR : Vault User Table limit [%d] exceeded", kUserTableRows);
  return kMonthtallyUserTableFull;
}

// Reads the users of um.dat into the rows behind "TOTALS"; the exit code
// when the run ends here.
std::optional<int> readUsers(const MonthtallyRun& run, std::vector<UsageUserRow>& rows, std::ostream& out) {
  const char* path = run.userFilePath.c_str();
  recordlib::UserScan scan = recordlib::scanUserFile(run.userFilePath);
  switch (scan.end) {
    case recordlib::UserScanEnd::Read:
    case recordlib::UserScanEnd::NoRecords:
      break;
    case recordlib::UserScanEnd::NotOpened:
      out << platform::formatText("\nUnable to open [%s]\n", path);
      return kMonthtallyUserFileOpen;
    case recordlib::UserScanEnd::NoMemory:
      out << platform::formatText("\nUnable to allocate %" PRIu64 " byte buffer for %s file.", scan.size, path);
      return kMonthtallyUserFileBuffer;
    case recordlib::UserScanEnd::NotRead:
      out << platform::formatText("\nError reading file [%s] into memory", path);
      return kMonthtallyUserFileRead;
  }
  out << "\num.dat file read in. Commencing user extract scan";
  if (scan.end == recordlib::UserScanEnd::NoRecords) {
    out << platform::formatText("\nError reading file [%s] into memory", path);
    return kMonthtallyUserFileRead;
  }
  for (std::string& name : scan.names) {
    if (rows.size() >= static_cast<std::size_t>(kUserTableRows)) return userTableFull(out);
    UsageUserRow& row = rows.emplace_back();
    row.listed = true;
    row.name = std::move(name);
    out << platform::formatText("\nAdded user %zu %s", rows.size() - 1, platform::shownName(row.name).c_str());
  }
  // A scan that ends on a second copy of the last user's name drops it.
  if (rows.size() > 1 && rows.back().name == rows[rows.size() - 2].name) rows.pop_back();
  out << platform::formatText("\n\num.dat processing completed : %zu user records found\n", rows.size() - 1);
  return std::nullopt;
}

// Counts each "User:" line of the journal with a user and a date in the
// period, listing it on the console; users met only in the journal get rows
// of their own. The exit code when the run ends here.
std::optional<int> countJournal(const MonthtallyRun& run, platform::LineReader& journal,
                                std::vector<UsageUserRow>& rows, bool& newUsers, std::ostream& out) {
  // Users are found by name through an index; the first row of a name wins.
  std::unordered_map<std::string, std::size_t> rowOfUser;
  rowOfUser.reserve(rows.size() * 2);
  for (std::size_t i = 1; i < rows.size(); ++i) rowOfUser.emplace(rows[i].name, i);

  int lastDiscardedMonth = 0;
  {
    // The console listing of counted records runs to a line per journal
    // record: it reaches the console in large pieces, and a message at once,
    // after the lines before it.
    runner::GatheredConsole gathered(out);
    std::string line;
    while (journal.next(line)) {
      std::optional<JournalRecord> record = parseJournalLine(line, journal.lineEnded());
      if (!record) continue;
      if (record->year < run.startYear) {
        if (record->month != lastDiscardedMonth) {
          out << platform::formatText("\nReading-discarding records for %s %4.1d", monthName(record->month).c_str(),
                                      record->year)
              << std::flush;
          lastDiscardedMonth = record->month;
        }
        continue;
      }
      const bool inPeriod = (record->year == run.startYear && record->month >= run.startMonth) ||
                            (record->year == run.startYear + 1 && record->month < run.startMonth);
      if (!inPeriod) continue;
      auto [found, added] = rowOfUser.try_emplace(record->user, rows.size());
      if (added) {
        if (rows.size() >= static_cast<std::size_t>(kUserTableRows)) return userTableFull(out);
        rows.emplace_back().name = record->user;
        newUsers = true;
      }
      UsageUserRow& row = rows[found->second];
      const int column = monthColumn(record->month, run.startMonth);
      ++row.counters[column];
      ++row.counters[0];
      ++rows[0].counters[column];
      ++rows[0].counters[0];
      out << platform::formatText("%2.1d/%2.1d/%4.1d %2.1d:%2.1d %-16.16s\n", record->month, record->day, record->year,
                                  record->hour, record->minute, platform::shownName(record->user).c_str());
    }
  }
  if (journal.failed()) {
    out << platform::formatText("\nError reading file [%s]\n", run.journalPath.c_str());
    return kMonthtallyJournalOpen;
  }
  return std::nullopt;
}

// Writes the table into the report; false when it cannot be written whole.
bool writeReport(const MonthtallyRun& run, const std::vector<UsageUserRow>& rows, std::size_t currentUsers,
                 bool newUsers, platform::ReportWriter& report) {
  std::string labels[13];
  for (int month = 1; month <= 12; ++month)
    labels[monthColumn(month, run.startMonth)] = formatMonthColumnLabel(month, run.startMonth, run.startYear);
  std::string text = platform::formatText("    %s v%s      Vault Usage Analysis                                 %s\n",
                                          commandWord, versionText, platform::dateText(platform::now()).c_str());
  text += platform::formatText("    For the period starting : %s %d\n", monthName(run.startMonth).c_str(),
                               run.startYear);
  text += "    This analysis counts Checkins, File additions, deletions, purges etc.\n\n";
  text += platform::formatText("%3.3s %-20.20s", "", "USER LOGIN ID");
  for (int column = 1; column <= 12; ++column) text += platform::formatText(" %8.8s", labels[column].c_str());
  text += platform::formatText(" %9.9s\n", "TOTAL");
  bool written = report.write(text);
  for (std::size_t i = 1; i < rows.size() && written; ++i)
    written = report.write(reportRow(rows[i].listed ? "" : "[N]", rows[i].name, rows[i].counters));
  // Filled anew from a character, not a literal: GCC 12 at -O3 takes the copy
  // of a literal into a string that held text for an overlapping copy.
  text.assign(1, '\n');
  text += reportRow("", rows[0].name, rows[0].counters);
  text += platform::formatText("\nTotal Number of current users %zu", currentUsers);
  text += platform::formatText("\nTotal Number of all users %zu\n", rows.size() - 1);
  if (newUsers)
    text += "\nUsers prefixed [N] are not listed in the current um.dat file but accessed the system during the period.";
  return written && report.write(text) && report.commit();
}

}  // namespace

int runMonthtally(const std::vector<std::string>& args, std::ostream& out, std::ostream& /*err*/,
                  const std::string& /*workingDirectory*/) {
  MonthtallyRun run;
  if (std::optional<int> ended = checkArguments(args, run, out)) return *ended;
  std::vector<UsageUserRow> rows(1);
  rows[0].name = "TOTALS";
  if (std::optional<int> ended = readUsers(run, rows, out)) return *ended;
  const std::size_t currentUsers = rows.size() - 1;

  // The journal too is read only as a plain file, never waited on.
  platform::LineReader journal;
  if (!journal.attach(platform::File::open(run.journalPath, platform::OpenMode::ReadDatabaseFile))) {
    out << platform::formatText("\nUnable to open [%s]\n", run.journalPath.c_str());
    return kMonthtallyJournalOpen;
  }
  platform::ReportWriter report;
  if (!report.open(reportFileName)) {
    out << platform::formatText("\nUnable to open [%s]\n", reportFileName);
    return kMonthtallyReportCreate;
  }
  bool newUsers = false;
  if (std::optional<int> ended = countJournal(run, journal, rows, newUsers, out)) return *ended;

  out << "\nGenerating Vault Usage Analysis report.\n";
  if (!writeReport(run, rows, currentUsers, newUsers, report)) {
    out << platform::formatText("\nUnable to write [%s]\n", reportFileName);
    return kMonthtallyReportWrite;
  }
  journal.close();
  out << platform::formatText("\nVault Usage Analysis report has been written to %s.\n", reportFileName)
      << "\nVault Usage Analysis run completed.\n";
  return kMonthtallyDone;
}

}  // namespace journalreports

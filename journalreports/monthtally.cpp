#include "journalreports/monthtally.h"

#include <cinttypes>
#include <new>
#include <unordered_map>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/text.h"

namespace journalreports {

namespace {

constexpr const char* commandWord = kMonthtallyProgram.word;
constexpr const char* versionText = kMonthtallyProgram.version;
constexpr const char* reportFileName = "monthtally.txt";
constexpr const char* monthNames = "JanFebMarAprMayJunJulAugSepOctNovDec";
constexpr std::size_t logonNameLimit = 33;   // the logon-name field less its NUL
constexpr std::size_t consoleBatchBytes = 65536;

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

// The console listing of counted records runs to a line per journal record:
// it is handed to the console in pieces of some 64 KiB, and what is held is
// handed over before any other message.
class ConsoleBatch {
 public:
  explicit ConsoleBatch(std::ostream& out) : out_(out) {}
  ~ConsoleBatch() { flush(); }
  void add(const std::string& line) {
    text_ += line;
    if (text_.size() >= consoleBatchBytes) flush();
  }
  std::ostream& message() {
    flush();
    return out_;
  }
  void flush() {
    if (text_.empty()) return;
    out_ << text_ << std::flush;
    text_.clear();
  }

 private:
  std::ostream& out_;
  std::string text_;
};

enum class ReadOutcome { ok, cannotOpen, noMemory, readFailed };

// Reads the whole file; `size` is its length as measured, for the messages.
ReadOutcome readWholeFile(const std::string& path, std::string& bytes, std::uint64_t& size) {
  // Only a plain file: a FIFO in its place would hold the run up.
  platform::File file = platform::File::open(path, platform::OpenMode::ReadDatabaseFile);
  if (!file.isOpen()) return ReadOutcome::cannotOpen;
  std::optional<std::uint64_t> measured = file.size();
  if (!measured) return ReadOutcome::readFailed;
  size = *measured;
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return ReadOutcome::noMemory;
  } catch (const std::length_error&) {
    return ReadOutcome::noMemory;
  }
  std::int64_t got = file.read(bytes.data(), bytes.size());
  if (got < 0) return ReadOutcome::readFailed;
  bytes.resize(static_cast<std::size_t>(got));
  return ReadOutcome::ok;
}

// The month column of a month: column 1 is the start month.
int monthColumn(int month, int startMonth) {
  return month >= startMonth ? month - startMonth + 1 : month - startMonth + 13;
}

std::string reportRow(const char* marker, const std::string& name, const std::int64_t (&counters)[13]) {
  std::string line = platform::formatText("%3.3s %-20.20s", marker, name.c_str());
  for (int column = 1; column <= 12; ++column) line += platform::formatText(" %8.1" PRId64, counters[column]);
  line += platform::formatText(" %9.1" PRId64 "\n", counters[0]);
  return line;
}

}  // namespace

std::vector<std::string> scanUserNames(std::string_view bytes, std::size_t limit) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (names.size() < limit && (at = bytes.find("UU", at)) != std::string_view::npos) {
    std::size_t nameAt = at + 4;
    std::string_view rest = nameAt < bytes.size() ? bytes.substr(nameAt) : std::string_view();
    rest = rest.substr(0, logonNameLimit);
    names.emplace_back(rest.substr(0, rest.find('\0')));
    at += 5;
  }
  return names;
}

std::optional<JournalRecord> parseJournalLine(std::string_view line) {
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
    if (std::size_t slash = word.find('/'); slash != std::string_view::npos) {
      // month/day/year: the day in the two characters behind the first "/",
      // the year from the fourth character behind it. A year text shorter
      // than four characters (a line end behind it counting as one) is a
      // two-digit year: up to 69 in this century, from 70 in the last.
      record.month = platform::parseLong(word);
      record.day = platform::parseLong(word.substr(slash + 1, 2));
      std::string_view yearText = slash + 4 < word.size() ? word.substr(slash + 4) : std::string_view();
      bool lineEndBehind = word.data() + word.size() == line.data() + line.size();
      record.year = platform::parseLong(yearText);
      if (yearText.size() + (lineEndBehind ? 1 : 0) < 4) record.year += record.year <= 69 ? 2000 : 1900;
      hasDate = true;
    } else if (word == "Time:" || word == "Date:") {
      continue;
    } else if (std::size_t colon = word.find(':'); colon != std::string_view::npos) {
      // hour:minute and "a" or "p"; 12 stays 12 either way.
      record.hour = platform::parseLong(word);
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

int runMonthtally(const std::vector<std::string>& args, std::ostream& out, std::ostream& /*err*/,
                  const std::string& /*workingDirectory*/) {
  // 1. Arguments.
  if (args.size() < 3) {
    printUsage(out);
    return kMonthtallyUsage;
  }
  const std::string& option = args[0];
  const bool optionGiven = option.size() >= 2 && option[0] == '-' && (option[1] == 'U' || option[1] == 'u');
  const int startMonth = optionGiven && option.size() > 2 ? platform::parseLong(option.substr(2, 2)) : 0;
  if (startMonth < 1 || startMonth > 12) {
    out << "\nInvalid Usage start date month parameter";
    printUsage(out);
    return kMonthtallyUsage;
  }
  const int startYear = option.size() > 4 ? platform::parseLong(option.substr(4, 4)) : 0;
  if (startYear < 1990) {
    out << "\nInvalid Usage start date year parameter";
    printUsage(out);
    return kMonthtallyUsage;
  }
  const std::string userFilePath = platform::databaseFilePath(args[1], "um.dat");
  const std::string journalPath = platform::databaseFilePath(args[2], "transaction.log");
  out << platform::formatText("\nAnalyse Usage starting with Month %d Year %d\n", startMonth, startYear);

  // 2. The users of um.dat.
  std::string userBytes;
  std::uint64_t userFileSize = 0;
  switch (readWholeFile(userFilePath, userBytes, userFileSize)) {
    case ReadOutcome::ok: break;
    case ReadOutcome::cannotOpen:
      out << platform::formatText("\nUnable to open [%s]\n", userFilePath.c_str());
      return kMonthtallyUserFileOpen;
    case ReadOutcome::noMemory:
      out << platform::formatText("\nUnable to allocate %" PRIu64 " byte buffer for %s file.", userFileSize,
                                  userFilePath.c_str());
      return kMonthtallyUserFileBuffer;
    case ReadOutcome::readFailed:
      out << platform::formatText("\nError reading file [%s] into memory", userFilePath.c_str());
      return kMonthtallyUserFileRead;
  }
  out << "\num.dat file read in. Commencing user extract scan";

  std::vector<UsageUserRow> rows(1);
  rows[0].name = "TOTALS";
  auto tableFull = [&out]() {
    out << platform::formatText("\nERROR : Vault User Table limit [%d] exceeded", kUserTableRows);
    return kMonthtallyUserTableFull;
  };
  for (std::string& name : scanUserNames(userBytes, kUserTableRows)) {
    if (rows.size() >= static_cast<std::size_t>(kUserTableRows)) return tableFull();
    UsageUserRow& row = rows.emplace_back();
    row.listed = true;
    row.name = std::move(name);
    out << platform::formatText("\nAdded user %zu %s", rows.size() - 1, row.name.c_str());
  }
  // A scan that ends on a second copy of the last user's name drops it.
  if (rows.size() > 1 && rows.back().name == rows[rows.size() - 2].name) rows.pop_back();
  const std::size_t currentUsers = rows.size() - 1;
  out << platform::formatText("\n\num.dat processing completed : %zu user records found\n", currentUsers);
  userBytes = std::string();

  // Users are found by name through an index; the first row of a name wins.
  std::unordered_map<std::string, std::size_t> rowOfUser;
  rowOfUser.reserve(rows.size() * 2);
  for (std::size_t i = 1; i < rows.size(); ++i) rowOfUser.emplace(rows[i].name, i);

  // 3. The journal and the report.
  // The journal too is read only as a plain file, never waited on.
  platform::LineReader journal;
  if (!journal.attach(platform::File::open(journalPath, platform::OpenMode::ReadDatabaseFile))) {
    out << platform::formatText("\nUnable to open [%s]\n", journalPath.c_str());
    return kMonthtallyJournalOpen;
  }
  platform::ReportWriter report;
  if (!report.open(reportFileName)) {
    out << platform::formatText("\nUnable to open [%s]\n", reportFileName);
    return kMonthtallyReportCreate;
  }

  // 4. Each "User:" line with a user and a date is one record.
  bool newUsers = false;
  int lastDiscardedMonth = 0;
  {
    ConsoleBatch console(out);
    std::string line;
    while (journal.next(line)) {
      std::optional<JournalRecord> record = parseJournalLine(line);
      if (!record) continue;
      if (record->year < startYear) {
        if (record->month != lastDiscardedMonth) {
          console.message() << platform::formatText("\nReading-discarding records for %s %4.1d",
                                                    monthName(record->month).c_str(), record->year);
          lastDiscardedMonth = record->month;
        }
        continue;
      }
      const bool inPeriod = (record->year == startYear && record->month >= startMonth) ||
                            (record->year == startYear + 1 && record->month < startMonth);
      if (!inPeriod) continue;
      auto [found, added] = rowOfUser.try_emplace(record->user, rows.size());
      if (added) {
        if (rows.size() >= static_cast<std::size_t>(kUserTableRows)) {
          console.flush();
          return tableFull();
        }
        rows.emplace_back().name = record->user;
        newUsers = true;
      }
      UsageUserRow& row = rows[found->second];
      const int column = monthColumn(record->month, startMonth);
      ++row.counters[column];
      ++row.counters[0];
      ++rows[0].counters[column];
      ++rows[0].counters[0];
      console.add(platform::formatText("%2.1d/%2.1d/%4.1d %2.1d:%2.1d %-16.16s\n", record->month, record->day,
                                       record->year, record->hour, record->minute, record->user.c_str()));
    }
  }
  if (journal.failed()) {
    out << platform::formatText("\nError reading file [%s]\n", journalPath.c_str());
    return kMonthtallyJournalOpen;
  }

  // 5. The report.
  out << "\nGenerating Vault Usage Analysis report.\n";
  std::string labels[13];
  for (int month = 1; month <= 12; ++month)
    labels[monthColumn(month, startMonth)] = formatMonthColumnLabel(month, startMonth, startYear);
  std::string text = platform::formatText("    %s v%s      Vault Usage Analysis                                 %s\n",
                                          commandWord, versionText, platform::dateText(platform::now()).c_str());
  text += platform::formatText("    For the period starting : %s %d\n", monthName(startMonth).c_str(), startYear);
  text += "    This analysis counts Checkins, File additions, deletions, purges etc.\n\n";
  text += platform::formatText("%3.3s %-20.20s", "", "USER LOGIN ID");
  for (int column = 1; column <= 12; ++column) text += platform::formatText(" %8.8s", labels[column].c_str());
  text += platform::formatText(" %9.9s\n", "TOTAL");
  bool written = report.write(text);
  for (std::size_t i = 1; i < rows.size() && written; ++i)
    written = report.write(reportRow(rows[i].listed ? "" : "[N]", rows[i].name, rows[i].counters));
  text = "\n" + reportRow("", rows[0].name, rows[0].counters);
  text += platform::formatText("\nTotal Number of current users %zu", currentUsers);
  text += platform::formatText("\nTotal Number of all users %zu\n", rows.size() - 1);
  if (newUsers)
    text += "\nUsers prefixed [N] are not listed in the current um.dat file but accessed the system during the period.";
  if (!(written && report.write(text) && report.commit())) {
    out << platform::formatText("\nUnable to write [%s]\n", reportFileName);
    return kMonthtallyReportWrite;
  }

  // 6. Done.
  journal.close();
  out << platform::formatText("\nVault Usage Analysis report has been written to %s.\n", reportFileName)
      << "\nVault Usage Analysis run completed.\n";
  return kMonthtallyDone;
}

}  // namespace journalreports

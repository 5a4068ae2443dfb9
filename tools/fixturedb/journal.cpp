// The journal transaction.log, written record by record.
#include "platform/file.h"
#include "platform/text.h"
#include "tools/fixturedb/fixturedb.h"

namespace fixturedb {

// Formats journal entries as text records and writes them to a file. journalRecord builds one
// record, with journalDate supplying its date in the layout the entry's form picks; unknown forms
// fall back to month, day, two-digit year. writeJournal joins the records in order and converts
// line ends on the way.
std::string journalDate(const JournalEntry& entry) {
  switch (entry.form) {
    case JournalDateForm::MonthDayFourDigitYear:
      return platform::formatText("%2d/%02d/%04d", entry.month, entry.day, entry.year);
    case JournalDateForm::YearMonthDay:
      return platform::formatText("%02d/%02d/%02d", entry.year % 100, entry.month, entry.day);
    case JournalDateForm::MonthDayYear:
    default:
      return platform::formatText("%2d/%02d/%02d", entry.month, entry.day, entry.year % 100);
  }
}

std::string journalRecord(const JournalEntry& entry) {
  // Hours 0 and 12 both print as 12, so 0:05 gives "12:05a" and 13:05 gives " 1:05p".
  int hour12 = entry.hour % 12 == 0 ? 12 : entry.hour % 12;
  std::string text = entry.item + "\n";
  text += "Version: 1\n";
  text += platform::formatText("User: %-16s Date: %s  Time: %2d:%02d%c\n", entry.user.c_str(),
                               journalDate(entry).c_str(), hour12, entry.minute, entry.hour < 12 ? 'a' : 'p');
  text += entry.action + "\n";
  for (const std::string& project : entry.indirect) text += "Shared from " + project + "\n";
  text += "\n";
  return text;
}

namespace {
void appendLines(std::string& out, const std::string& text, bool crlf) {
  if (!crlf) {
    out += text;
    return;
  }
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
}
}  // namespace

// The whole journal is built in memory first, then replaces whatever the path held.
void writeJournal(const std::string& path, const std::vector<JournalEntry>& entries, bool crlf) {
  std::string bytes;
  for (const JournalEntry& entry : entries) appendLines(bytes, journalRecord(entry), crlf);
  writeBytes(path, bytes);
}

}  // namespace fixturedb

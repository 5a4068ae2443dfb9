/*
 * Turns journal lines into letters in the projects' month maps. scanJournal carries a current
 * project, a month and a recency flag from line to line; parseJournalDate supplies month and year,
 * and markProjectMonth finds the project and writes the letter. Map positions count back from
 * scan.currentMonth, so scanJournal sets it from the clock before the first mark.
 */
#include "clientreports/monthmarks.h"

#include "platform/clock.h"

namespace clientreports {

namespace {

int field(std::string_view text, std::size_t at, std::size_t width) {
  // substr throws when its start lies past the end, so a short text gives 0 instead.
  if (at >= text.size()) return 0;
  return platform::parseLong(text.substr(at, width));
}

bool digitsAt(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return false;
  for (std::size_t i = at; i < at + count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

int twoDigitYear(int value) { return value > 70 ? 1900 + value : 2000 + value; }

}  // namespace

JournalDate parseJournalDate(std::string_view text) {
  JournalDate date;
  int first = field(text, 0, 2);
  int second = field(text, 3, 2);
  int third = field(text, 6, 2);

  // Four-digit years: the eight characters alone would read "1/15/2004"
  // as January 2020 and "2004/01/15" as nothing sensible.
  if (digitsAt(text, 6, 4) && text[5] == '/') {
    int year = field(text, 6, 4);
    date.kind = year == 1970 ? 3 : 1;
    date.year = year;
    date.month = first;
    return date;
  }
  // The size test keeps text[4] in range when the text is just four digits.
  if (digitsAt(text, 0, 4) && text.size() > 4 && text[4] == '/') {
    date.kind = 2;
    date.year = field(text, 0, 4);
    date.month = field(text, 5, 2);
    return date;
  }

  // The values decide the order. A middle number above 12 must be a day, so the month comes first;
  // otherwise a leading 0 or a first number above 31 is taken as a year: "04/01/15" is January
  // 2004.
  if (second > 12) {
    date.kind = 1;
  } else if (third == 70) {
    date.kind = 3;
  } else if (text[0] == '0' || first > 31) {
    date.kind = 2;
  } else {
    date.kind = 1;
  }
  switch (date.kind) {
    case 1:
      date.month = first;
      date.year = twoDigitYear(third);
      break;
    case 2:
      date.year = twoDigitYear(first);
      date.month = second;
      break;
    default:
      date.year = 1970;
      date.month = first;
  }
  return date;
}

// With March current, March gives 11, January 9, April 0 and December 8.
int monthPosition(int currentMonth, int month) {
  return month <= currentMonth ? month - currentMonth + 11 : month - currentMonth - 1;
}

char monthLetter(int month) { return "JFMAMJJASOND"[month - 1]; }

void markProjectMonth(JournalScan& scan, int month, const std::string& path) {
  if (month < 1 || month > 12) return;
  std::size_t index;
  // The cache starts at the largest size_t, so the first call fails the bound test and searches; a
  // failed search leaves the cache as it was.
  if (scan.cache < scan.table.size() && samePath(scan.table[scan.cache].path, path)) {
    index = scan.cache;
  } else {
    std::optional<std::size_t> found = scan.table.find(path);
    if (!found) return;
    index = scan.cache = *found;
  }
  scan.table[index].monthMap[static_cast<std::size_t>(monthPosition(scan.currentMonth, month))] = monthLetter(month);
}

bool scanJournal(platform::LineReader& journal, JournalScan& scan, std::ostream& out) {
  out << "\nProcessing transaction log.\n" << std::flush;
  platform::LocalTime today = platform::localTime(platform::now());
  scan.currentMonth = today.month;
  scan.currentValue = today.year * 100 + today.month;

  int rememberedMonth = scan.currentMonth;
  // Without the 100 added below, this window is not above currentValue, so a placeholder date
  // before the first real one marks nothing.
  int rememberedWindow = scan.currentValue;
  int monthToMark = scan.currentMonth;
  bool recent = false;
  std::string currentProject;
  std::string line;

  while (journal.next(line)) {
    if (++scan.lineCount % 100000 == 0) out << '.' << std::flush;

    if (!line.empty() && line[0] == '$' && line.find('/') != std::string::npos) {
      if (line.find('.') != std::string::npos)
        currentProject.assign(line, 0, line.rfind('/'));
      else
        currentProject = line;
      continue;
    }

    if (std::size_t at = line.find("Date:"); at != std::string::npos) {
      // min keeps substr from throwing when the line ends right after "Date:".
      std::string_view dateText = std::string_view(line).substr(std::min(line.size(), at + 6));
      if (dateText.size() < 8) continue;   // no whole date on the line
      JournalDate date = parseJournalDate(dateText);
      if (date.kind != 3 && (date.month < 1 || date.month > 12)) continue;   // no month to mark
      int value = date.year * 100 + date.month;
      if (value > scan.currentValue) {
        ++scan.futureCount;
        continue;
      }
      int window;
      if (date.kind == 3) {
        monthToMark = rememberedMonth;
        window = rememberedWindow;
      } else {
        // Adding 100 moves the date on a year: with 200401 current, 200302 becomes 200402 and
        // counts, while 200301 becomes 200401 and does not.
        window = value + 100;
        monthToMark = date.month;
        rememberedMonth = monthToMark;
        rememberedWindow = window;
      }
      recent = window > scan.currentValue;
      if (recent) markProjectMonth(scan, monthToMark, currentProject);
      continue;
    }

    if (scan.includeIndirect) {
      std::size_t dollar = line.find('$');
      if (dollar == std::string::npos || dollar == 0 || line.find('/') == std::string::npos) continue;
      if (line.find('.') != std::string::npos) {
        std::size_t slash = line.rfind('/');
        // Here slash - dollar would wrap to a huge length and take the rest of the line as the
        // project.
        if (slash < dollar) continue;   // no "/" after the "$": no project on the line
        currentProject.assign(line, dollar, slash - dollar);
      } else {
        currentProject.assign(line, dollar, std::string::npos);
      }
      if (recent) markProjectMonth(scan, monthToMark, currentProject);
    }
  }
  out << platform::formatText("\nTransaction log processing complete : [%ld] records read.", scan.lineCount)
      << std::flush;
  // The loop also ends when reading fails, after which the closing line is still printed; only
  // this result tells the caller.
  return !journal.failed();
}

bool scanJournalText(std::string_view journal, JournalScan& scan, std::ostream& out) {
  platform::LineReader reader;
  reader.attachBytes(journal, "transaction.log");
  return scanJournal(reader, scan, out);
}

}  // namespace clientreports

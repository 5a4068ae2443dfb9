// The months of the last twelve in which each project of treecount's table
// was used, read from the database's journal transaction.log.
//
// An item line (it begins with "$" and holds a "/") names the current
// project: a file's project (the line cut at its last "/") when the line
// holds a ".", else the project itself. A date line (it holds "Date:")
// marks the current project's month when the date lies in the twelve
// months that end with the current one; with indirect accesses included,
// each line that follows it and names a project after its first character
// (a project files were shared from) is marked the same way, up to the next
// date line. Dates in the future are only counted.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "clientreports/treelisting.h"
#include "platform/text.h"

namespace clientreports {

struct JournalDate {
  int kind = 0;    // 1 month/day/year, 2 year/month/day, 3 the year-70 placeholder of no date
  int year = 0;
  int month = 0;
};

// Reads the date that begins six characters after the "D" of "Date:" (the
// text from there to the line's end, at least 8 characters). Two-digit years
// from 71 are 19xx, the others 20xx; a four-digit year (month/day/yyyy or
// yyyy/mm/dd) is taken as written.
JournalDate parseJournalDate(std::string_view dateText);

// The month's position in a month map (11 the current month, 0 the month
// eleven months before it) and its letter from "JFMAMJJASOND".
int monthPosition(int currentMonth, int month);
char monthLetter(int month);

struct JournalScan {
  ProjectTable& table;
  bool includeIndirect = true;
  int currentMonth = 1;           // of the local date when the scan begins
  int currentValue = 0;           // year * 100 + month of that date
  std::size_t cache = static_cast<std::size_t>(-1);   // the entry found last
  long lineCount = 0;
  int futureCount = 0;
};

// Puts the month's letter into the month map of the project of `path`;
// nothing when the path is no project of the table.
void markProjectMonth(JournalScan& scan, int month, const std::string& path);

// Reads the journal from its current position to its end, printing the
// progress lines and a dot every 100000 lines on `out`. The current month is
// taken from the local clock when the scan begins. False when the journal
// could not be read to its end.
bool scanJournal(platform::LineReader& journal, JournalScan& scan, std::ostream& out);
// The same for the journal's text in memory.
bool scanJournalText(std::string_view journal, JournalScan& scan, std::ostream& out);

}  // namespace clientreports

// monthtally: counts, for each user of a database, the journal records of
// each month of a twelve-month period and writes the table to monthtally.txt
// in the working directory.
//
// The users come from um.dat, read record by record (recordlib/userscan.h);
// the activity comes from the "User:" lines of transaction.log.
// Users met only in the journal are added to the table and marked "[N]".
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "runsupport/program.h"

namespace journalreports {

enum MonthtallyExit : int {
  kMonthtallyDone = 0,
  kMonthtallyUsage = 1,              // too few arguments, or a bad start month or year
  kMonthtallyUserFileOpen = 2,       // um.dat cannot be opened
  kMonthtallyUserFileBuffer = 3,     // no memory to hold um.dat
  kMonthtallyUserFileRead = 4,       // reading um.dat fails, or its records cannot be read
  kMonthtallyUserTableFull = 5,      // a 500th row of the user table is needed
  kMonthtallyJournalOpen = 6,        // transaction.log cannot be opened (or read)
  kMonthtallyReportCreate = 7,       // monthtally.txt cannot be created
  kMonthtallyReportWrite = 8,        // monthtally.txt cannot be written in full
};

// Rows of the user table, the "TOTALS" row included: at most 499 users.
inline constexpr int kUserTableRows = 500;

// One counted journal record.
struct JournalRecord {
  std::string user;
  int month = 0;
  int day = 0;
  int year = 0;
  int hour = 0;
  int minute = 0;
};

// The record of one journal line (without its line end; `lineEnded` tells
// whether it had one), or nothing when the line is no "User:" line, or has
// no user name, no date, a month outside 1 to 12 or a time whose hour is
// outside 1 to 12. A line without a time word gives hour and minute 0.
std::optional<JournalRecord> parseJournalLine(std::string_view line, bool lineEnded);

// "Jan-04": the month's name and the last two digits of the year the month
// has in the period that begins with the start month of the start year.
std::string formatMonthColumnLabel(int month, int startMonth, int startYear);

// Runs the command with its arguments (the command word excluded); all
// output goes to `out`, `err` is not used. Returns a MonthtallyExit code.
int runMonthtally(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const std::string& workingDirectory);

// The program as its main and its tests run it.
inline constexpr runner::Program kMonthtallyProgram{.word = "monthtally", .run = runMonthtally, .consoleFailureCode = kMonthtallyReportWrite, .version = "1.5", .secondRun = runner::SecondRun::Refused, .secondRunCode = kMonthtallyReportCreate};

}  // namespace journalreports

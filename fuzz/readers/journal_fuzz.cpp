// The journal in memory, as treecount marks the months of its projects from
// it and as monthtally counts its "User:" lines. The projects of the table
// are those its item lines name; a month map only ever holds blanks and the
// letters of the months at their places, and each journal record taken has
// a user, a month and an hour in range.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <sstream>
#include <string>
#include <string_view>

#include "clientreports/monthmarks.h"
#include "clientreports/treelisting.h"
#include "fuzz/readers/fuzzsupport.h"
#include "journalreports/monthtally.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace {

// A fixed day, so that a replay marks the same months whenever it runs:
// 15 June 2004, noon.
platform::LocalTime fixedDay(std::time_t) {
  platform::LocalTime t;
  t.year = 2004;
  t.month = 6;
  t.day = 15;
  t.hour = 12;
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzzreaders::TargetRun run(data, size);
  const fuzzreaders::PlannedFaults& faults = run.faults();
  const std::string_view journal = run.input();
  platform::setClockForTesting([] { return std::time_t{1087300800}; });
  platform::setLocalTimeForTesting(fixedDay);

  // The table: every item line that names a project, as the listing would.
  clientreports::ProjectTable table;
  {
    platform::LineReader lines;
    lines.attachBytes(journal, "journal");
    std::string line;
    long count = 0;
    while (lines.next(line)) {
      ++count;
      if (line.size() > 1 && line[0] == '$' && line.find('/') != std::string::npos && !table.find(line) &&
          table.size() < 64) {
        clientreports::ProjectEntry entry;
        entry.path = line;
        table.add(std::move(entry));
      }
      std::optional<journalreports::JournalRecord> record = journalreports::parseJournalLine(line, lines.lineEnded());
      if (!record) continue;
      fuzzreaders::require(!record->user.empty() && record->month >= 1 && record->month <= 12 &&
                               ((record->hour >= 1 && record->hour <= 23) || (record->hour == 0 && record->minute == 0)),
                           "a journal record out of range");
    }
  }

  std::ostringstream out;
  for (bool indirect : {true, false}) {
    clientreports::JournalScan scan{table};
    scan.includeIndirect = indirect;
    const bool whole = clientreports::scanJournalText(journal, scan, out);
    fuzzreaders::require(whole || faults.anyFailed(), "a journal in memory not read to its end");
    fuzzreaders::require(scan.currentMonth == 6 && scan.currentValue == 200406, "the scan's month is not the clock's");
    for (const clientreports::ProjectEntry& entry : table.entries()) {
      fuzzreaders::require(entry.monthMap.size() == 12, "a month map resized");
      for (int month = 1; month <= 12; ++month) {
        const char mark = entry.monthMap[static_cast<std::size_t>(clientreports::monthPosition(6, month))];
        fuzzreaders::require(mark == ' ' || mark == clientreports::monthLetter(month), "a month marked in another's place");
      }
    }
  }
  platform::setClockForTesting({});
  platform::setLocalTimeForTesting({});
  return 0;
}

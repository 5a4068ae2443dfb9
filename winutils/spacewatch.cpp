/*
 * Turns the arguments into a drive letter, a unit and a threshold, makes that drive current and
 * then measures it through its current directory. The arguments are checked before the drive is
 * switched, so a usage error leaves the current drive as it was. Both figures from the system are
 * divided by the unit before they are printed and compared, so the threshold counts in whole units
 * of the chosen size. The exit code tells usage, drive and query failures apart.
 */
#include "winutils/spacewatch.h"

#include <cinttypes>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/drive.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/text.h"
#include "winutils/lasterror.h"

namespace winutils {

namespace {

constexpr const char* commandWord = kSpacewatchProgram.word;
constexpr const char* versionText = kSpacewatchProgram.version;

struct Unit {
  char key;
  const char* label;
  std::uint64_t divisor;
};

// The divisors are powers of ten: 1500000 bytes count as 1 in unit M and as 1500 in unit K.
constexpr Unit unitTable[] = {
    {'G', "Gb", 1000000000},
    {'M', "Mb", 1000000},
    {'K', "KB", 1000},
    {'B', "Bytes", 1},
};

// Ignores case and returns a pointer into the constant table, so the result stays valid and is not
// to be freed; nullptr means an unknown letter. The '\0' passed for an empty argument matches no
// row.
const Unit* findUnit(char key) {
  key = platform::upperCase(key);
  for (const Unit& unit : unitTable)
    if (unit.key == key) return &unit;
  return nullptr;
}

int printUsage(std::ostream& out) {
  out << runner::usageHeader(kSpacewatchProgram, "\n", "v")
      << platform::formatText("\n %s X [G/M/K/B]  {FreeThresholdLimit}", commandWord)
      << "\n           :  : : : :    : "
      << "\n           :  : : : :    :..In the specified units"
      << "\n           :  : : : :.. Bytes"
      << "\n           :  : : :.. KiloBytes (Kb)"
      << "\n           :  : :.. Megabytes (Mb)"
      << "\n           :  :.. Gigabytes (Gb)"
      << "\n           :.. Drive letter"
      << "\n\n Drive and unit parameters are required."
      << "\n Lower or upper case acceptable."
      << "\n Threshold limit is optional."
      << "\n\n Returns:"
      << "\n   0 Free space is greater than the threshold limit supplied."
      << "\n   1 Free space is less than the threhold limit supplied."
      << "\n   2 Parameter syntax error."
      << "\n   3 Unable to switch to drive requested."
      << "\n   4 GetFreeDiskSpaceEx function failure.\n";
  return kSpacewatchUsage;
}

}  // namespace

int runSpacewatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const std::string& /*workingDirectory*/) {
  if (args.empty()) return printUsage(out);
  // Only the first character counts, so "c" and "C:" select the same drive. An empty argument
  // becomes '\0' and fails the range check below.
  const char drive = platform::upperCase(args[0].empty() ? '\0' : args[0][0]);
  if (drive < 'A' || drive > 'Z') return printUsage(out);

  // M applies when the drive is the only argument; the table holds this row, so the pointer is not
  // null here.
  const Unit* unit = findUnit('M');
  std::int64_t threshold = 0;
  if (args.size() >= 4) return printUsage(out);
  if (args.size() >= 2) {
    unit = findUnit(args[1].empty() ? '\0' : args[1][0]);
    if (unit == nullptr) return printUsage(out);
  }
  if (args.size() == 3) threshold = platform::parseInt64(args[2]);

  if (!platform::setCurrentDrive(drive)) {
    // The console stays empty, as calling batches expect; the hint goes to
    // standard error, naming the setting that maps the letter where a
    // setting does (the system's own letters have none).
    const std::string reason = platform::systemErrorText(platform::lastError());
    // The reason is fetched before these two lookups, which could otherwise record an error of
    // their own over it.
    const std::optional<std::string> root = platform::driveRoot(drive);
    const std::string setting = platform::driveSetting(drive);
    if (!root && setting.empty())
      err << platform::formatText("%s: drive %c: is not mapped.\n", commandWord, drive);
    else if (!root)
      err << platform::formatText("%s: drive %c: is not mapped; set %s to the directory it stands for.\n",
                                  commandWord, drive, setting.c_str());
    else if (setting.empty())
      err << platform::formatText("%s: drive %c: cannot be made current (%s).\n", commandWord, drive,
                                  reason.c_str());
    else
      err << platform::formatText("%s: drive %c: cannot be made current: %s is %s (%s).\n", commandWord, drive,
                                  setting.c_str(), root->c_str(), reason.c_str());
    return kSpacewatchNoDrive;
  }

  platform::DiskSpace space;
  // The drive was made current above, so "." names a directory on it.
  if (!platform::diskSpace(".", space)) {
    const std::string errorText = formatLastError("GetFreeDiskSpaceEx");
    out << platform::formatText("\nFunction failed for drive %c : %s", drive, errorText.c_str());
    return kSpacewatchQueryFailed;
  }
  // Each figure is cut to whole units by itself and the used space is their difference, so the
  // printed figures add up. In unit G, 10900000000 bytes in total with 4200000000 free give
  // capacity 10, free 4 and used 6.
  const std::int64_t freeSpace = static_cast<std::int64_t>(space.freeToCaller / unit->divisor);
  const std::int64_t capacity = static_cast<std::int64_t>(space.total / unit->divisor);
  const std::int64_t used = capacity - freeSpace;
  out << platform::formatText("\n%s V%s  Drive %c: Free: %" PRId64 " %s   Used : %" PRId64 " %s   Capacity : %" PRId64
                              " %s\n",
                              commandWord, versionText, drive, freeSpace, unit->label, used, unit->label, capacity,
                              unit->label);

  // Zero means no threshold, whether it was left out or typed as 0; no verdict line follows then.
  if (threshold == 0) return kSpacewatchAbove;
  // Equality counts as below: with threshold 5 in unit G, 5900000000 free bytes become 5 and the
  // run ends with code 1.
  if (freeSpace > threshold) {
    out << platform::formatText("%s V%s  Drive %c: Free space is above the : %" PRId64 " %s safety threshold.\n",
                                commandWord, versionText, drive, threshold, unit->label);
    return kSpacewatchAbove;
  }
  out << platform::formatText("%s V%s  Drive %c: Free space is BELOW the : %" PRId64 " %s safety threshold.\n",
                              commandWord, versionText, drive, threshold, unit->label);
  return kSpacewatchBelow;
}

}  // namespace winutils

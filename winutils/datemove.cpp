/*
 * Moves one file to a name in which today's date replaces a pattern such as ccyymmdd. runDatemove
 * checks the argument count, cleans a copy of the target with sanitizeTargetName, lets
 * buildDatedFileName put the date in, and then moves the source. Cleaning has to come before
 * parsing, because it can add underscores or drop characters inside the pattern. The move is the
 * last step, so a rejected target leaves the source where it was.
 */
#include "winutils/datemove.h"

#include <string_view>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/text.h"

namespace winutils {

namespace {

constexpr const char* commandWord = kDatemoveProgram.word;

// Characters of a file name that are replaced, place by place. A ";" becomes
// "^", and every "^" is deleted afterwards.
constexpr std::string_view sanitizeSource = "?[]/=+<>;, ";
constexpr std::string_view sanitizeReplacement = "___---__^__";
// A position found in the first string indexes the second, so a shorter replacement would be read
// past its end.
static_assert(sanitizeSource.size() == sanitizeReplacement.size());

// The values 0 to 2 index the taken array of buildDatedFileName, which must grow with this list.
enum class DateKind { Month, Day, Year };

// Pairs the letters looked for in the target, matched in lower case only, with the conversion
// handed to formatTime.
struct DateSpecifier {
  std::string_view text;
  DateKind kind;
  const char* format;
};

// In the order in which they are tried at each position: "mmm" before "mm".
constexpr DateSpecifier dateSpecifiers[] = {
    {"mmm", DateKind::Month, "%b"}, {"mm", DateKind::Month, "%m"}, {"dd", DateKind::Day, "%d"},
    {"ccyy", DateKind::Year, "%Y"}, {"yy", DateKind::Year, "%y"},
};

void printUsage(std::ostream& out) {
  out << platform::formatText("\n\n %s %s\n", commandWord, kDatemoveProgram.version)
      << platform::formatText(
             "\n Syntax     : %s [drive:][path]filename1.ext [drive:][path]filename2_DATESTRING.ext\n", commandWord)
      << "\n\n DATESTRING : is composed of three date specifiers:"
      << "\n              dd      mm OR mmm    yy OR ccyy"
      << "\n              The date specifiers may be arranged in any order as long as they are contiguous."
      << "\n\n Examples   : ddmmyy  OR  mmddyy   OR  ccyymmdd  OR  yymmdd  OR mmmddyy"
      << "\n\n Works as   : rename except that you CAN specify a new destination path and file name."
      << "\n              The source and target files must be on the same drive."
      << "\n              This is this much faster than copying since the file's data is not physically moved"
      << "\n              Disc fragmentation is reduced as well."
      << "\n\n Usage      : You can be 'in' any directory on the disk (except the source or target)"
      << "\n              when you execute the command.\n"
      << "\n              If only filename1 and filename2 are specified then the"
      << "\n              rename will occur in the current directory."
      << "\n\n Returns    : 0 success"
      << "\n              1 invalid parameters"
      << "\n              2 rename failed : file not found, in the source, in the target, target directory exists."
      << "\n              3 invalid date specifier(s)\n";
}

// A first word that begins with "-" or "/" asks for the usage text alone.
// Where "/" separates paths, a word that begins with it is a path (an
// absolute source given without its target), unless it is a two-character
// option word such as "/?".
bool isUsageRequest(const std::string& word) {
  if (word.empty()) return false;
  if (word[0] == '-') return true;
  if (word[0] != '/') return false;
  return platform::pathSeparator() != '/' || (word.size() == 2 && word[1] != '/');
}

}  // namespace

void sanitizeTargetName(std::string& target) {
  const std::size_t separator = target.rfind(platform::pathSeparator());
  if (separator == std::string::npos) return;
  // Only the file name changes: the directory the file moves into stays as
  // the caller wrote it.
  std::string name = target.substr(separator + 1);
  for (char& c : name) {
    const std::size_t place = sanitizeSource.find(c);
    if (place != std::string_view::npos) c = sanitizeReplacement[place];
  }
  std::erase(name, '^');
  target.replace(separator + 1, std::string::npos, name);
}

int buildDatedFileName(const std::string& target, std::string& newName) {
  const std::size_t dot = target.rfind('.');
  if (dot == std::string::npos) return datedNameNoDot;
  // With the dot at index 0, dot - 1 would wrap round and the search would cover the whole string,
  // finding an underscore after the dot.
  const std::size_t underscore = dot == 0 ? std::string::npos : target.rfind('_', dot - 1);
  if (underscore == std::string::npos) return datedNameNoUnderscore;
  const std::string_view dateString = std::string_view(target).substr(underscore + 1, dot - underscore - 1);
  // The shortest full pattern is three two-letter specifiers, as in ddmmyy.
  if (dateString.size() < 6) return datedNameTooShort;

  // Reads the pattern from left to right and builds the time format alongside: ccyymmdd gives
  // %Y%m%d, which on 15 January 2004 turns moved_ccyymmdd.log into moved_20040115.log.
  std::string dateFormat;
  bool taken[3] = {false, false, false};
  for (std::size_t position = 0; position < dateString.size();) {
    const DateSpecifier* found = nullptr;
    for (const DateSpecifier& specifier : dateSpecifiers) {
      // A kind already used is passed over, so in mmddmm the second mm matches nothing and the
      // result is code 13.
      if (!taken[static_cast<int>(specifier.kind)] && dateString.substr(position).starts_with(specifier.text)) {
        found = &specifier;
        break;
      }
    }
    if (found == nullptr) return datedNameBadSpecifiers;
    taken[static_cast<int>(found->kind)] = true;
    dateFormat += found->format;
    position += found->text.size();
  }
  // The pattern can be used up with a kind still unset: ddccyy is six characters long but names no
  // month.
  if (!(taken[0] && taken[1] && taken[2])) return datedNameBadSpecifiers;

  const std::string dateText = platform::formatTime(dateFormat.c_str(), platform::localTime(platform::now()));
  // newName is assigned on success alone; each error return leaves it untouched.
  newName = target.substr(0, underscore) + "_" + dateText + target.substr(dot);
  return datedNameOk;
}

int runDatemove(const std::vector<std::string>& args, std::ostream& out, std::ostream& /*err*/,
                const std::string& /*workingDirectory*/) {
  if (args.empty()) {
    printUsage(out);
    return kDatemoveBadParameters;
  }
  if (args.size() != 2) {
    // Asking for the usage text drops the error line, but the exit code stays 1. Two arguments
    // never get here, even if the first begins with "-".
    if (!isUsageRequest(args[0])) out << platform::formatText("\n %s ERROR 1 : invalid parameters.", commandWord);
    printUsage(out);
    return kDatemoveBadParameters;
  }

  const std::string& source = args[0];
  std::string target = args[1];
  // After a path separator, x_mm dd yy.log becomes x_mm_dd_yy.log, whose pattern is then just yy:
  // code 12.
  sanitizeTargetName(target);
  std::string newName;
  if (int code = buildDatedFileName(target, newName); code != datedNameOk) {
    // Prints the detailed code, 10 to 13, while the process itself ends with 3.
    out << platform::formatText("\n %s ERROR 3 : invalid path name specifier(s) - code %d", commandWord, code);
    printUsage(out);
    return kDatemoveBadTarget;
  }
  if (!platform::moveFileNoReplace(source, newName)) {
    out << platform::formatText("\n %s ERROR 2 : failed to rename [%s] to [%s]", commandWord, source.c_str(),
                                newName.c_str());
    printUsage(out);
    return kDatemoveMoveFailed;
  }
  return kDatemoveMoved;
}

}  // namespace winutils

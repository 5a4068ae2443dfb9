/*
 * Turns one item argument into its logical path, physical name and file number and prints the
 * three. runItemfind sets the data directory, checks that rights.dat and names.dat open, and only
 * then looks at the form of the item. A path goes to resolveLogicalPath; a physical name or a
 * number ends in resolvePhysicalName, a number being turned into a name first. Both read the
 * outcome of the walk from the status kept by nameresolve, which also supplies the exit code, so
 * nothing may disturb it in between.
 */
#include "itemfind/itemfind.h"

#include <cinttypes>
#include <cstring>

#include "nameresolve/namewalks.h"
#include "nameresolve/olderinfocode.h"
#include "nameresolve/olderreader.h"
#include "nameresolve/physicalnames.h"
#include "platform/file.h"
#include "platform/text.h"
#include "recordlib/namesfile.h"

namespace itemfind {

namespace {

const char* const commandWord = kItemfindProgram.word;
const char* const versionText = kItemfindProgram.version;

void printUsage(std::ostream& out) {
  out << platform::formatText("\n %s V%s:\n", commandWord, versionText)
      << "\n File number (hex)     : itemfind 0x309f1020ff     PathToVaultDataDirectory"
      << "\n             (decimal) : itemfind 208827064575     PathToVaultDataDirectory"
      << "\n Physical File Name    : itemfind zzzzzzzz         PathToVaultDataDirectory\n"
      << "\n Logical File Name     : itemfind $/roo/foo.bar    PathToVaultDataDirectory"
      << "\n if spaces in file name: itemfind \"$/Test One Two\" PathToVaultDataDirectory\n"
      << std::flush;
}

// Returns the usage exit code so that a caller can print the reason and end the run in one return
// statement.
int refuse(std::ostream& out, const char* message) {
  out << message;
  printUsage(out);
  return kItemfindUsage;
}

// The names come from the database or the command line, so they pass through shownName before they
// reach the console. The hexadecimal form is printed without "0x", which has to be added before it
// can be entered again.
void printItemNames(std::ostream& out, const std::string& physical, std::int64_t number, const std::string& logical) {
  out << platform::formatText("\n Physical=[%s]\n Number Decimal=[%" PRId64 "] Hex=[%" PRIx64 "]\n Logical=[%s]\n",
                              platform::shownName(physical).c_str(), number, static_cast<std::uint64_t>(number),
                              platform::shownName(logical).c_str())
      << std::flush;
}

void printInfo(std::ostream& out) { out << "\n\n Info : " << nameresolve::getInfoCode().message << std::flush; }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// strchr also finds the terminating zero of its string, so a zero character must be ruled out
// first.
bool isHexDigit(char c) { return c != '\0' && std::strchr("0123456789abcdefABCDEF", c) != nullptr; }

bool isLogicalPath(const std::string& item) { return item.size() >= 2 && item[0] == '$' && (item[1] == '/' || item[1] == '\\'); }

bool isPhysicalNameText(const std::string& item) {
  if (item.size() != 8) return false;
  for (char c : item)
    if (!isLetter(c)) return false;
  return true;
}

// The hexadecimal digits after "0x" hold a number above the largest file
// number: more than sixteen digits that are not leading zeros, or a value
// above it.
bool hexExceedsLargest(std::string_view digits) {
  std::size_t end = 0;
  while (end < digits.size() && isHexDigit(digits[end])) ++end;
  std::size_t first = 0;
  while (first < end && digits[first] == '0') ++first;
  // Sixteen digits fill 64 bits, so a longer number is turned down before it is parsed. Leading
  // zeros don't count: "00000000000000000002" has twenty digits but one that matters.
  if (end - first > 16) return true;
  // The comparison is unsigned: as a signed number ffffffffffffffff would be -1 and pass as below
  // the limit.
  return nameresolve::parseHex64(digits) > static_cast<std::uint64_t>(nameresolve::kLargestFileNumber);
}

int resolveLogicalPath(std::ostream& out, const std::string& item) {
  std::string physical;
  std::string children;
  nameresolve::LogicalToPhysical(physical, children, item, out);
  const nameresolve::InfoCodeStatus& s = nameresolve::getInfoCode();
  if (s.code != 0) {
    printInfo(out);
    // Status -38 is a component with no match, the one failure for which the children collected
    // during the walk are listed. It ends the run with 255 - 38 = 217.
    if (s.code == -38) out << "\n Check input path spelling. \n Project children are:\n\n" << children << std::flush;
    return nameresolve::infoCodeExitCode();
  }
  out << "\n";
  printItemNames(out, physical, static_cast<std::int64_t>(nameresolve::physicalNameToNumber(physical)), item);
  return nameresolve::infoCodeExitCode();
}

// Number and physical name must already belong together, as they are printed as given; only the
// logical path is looked up here.
int resolvePhysicalName(std::ostream& out, const std::string& physical, std::int64_t number) {
  std::string logical;
  if (nameresolve::physicalToLogical(logical, physical).code != 0) printInfo(out);
  else printItemNames(out, physical, number, logical);
  return nameresolve::infoCodeExitCode();
}

}  // namespace

int runItemfind(const std::vector<std::string>& args, std::ostream& out, std::ostream& /*err*/,
                const std::string& /*workingDirectory*/) {
  if (args.size() != 2) {
    if (args.size() == 1) {
      // A single argument that is no help word is taken for an item without its directory, so "/x"
      // gets this message before the usage text and "/?" the usage text alone.
      if (!runner::isHelpWord(args[0], runner::HelpWordLead::AnyCharacter)) out << "\n PathToVaultDataDirectory parameter is required.";
    }
    printUsage(out);
    return kItemfindUsage;
  }
  const std::string& item = args[0];
  const std::string& directory = args[1];
  nameresolve::setDataDirectory(directory);

  // rights.dat is not read; it only has to open, and stays open to the end.
  // Only a plain file opens: a FIFO in its place must not hold the run up.
  const std::string rightsPath = platform::databaseFilePath(directory, "rights.dat");
  platform::File rights = platform::File::open(rightsPath, platform::OpenMode::ReadDatabaseFile);
  if (!rights.isOpen()) {
    out << "\n ERROR : Unable to open " << rightsPath << std::flush;
    return kItemfindNoRightsFile;
  }
  // Lives until the function returns, so that it covers the lookups below as well as the opening;
  // messages about names.dat go to the same console stream.
  recordlib::NamesDatScope names(out);
  const std::string namesPath = platform::databaseFilePath(directory, "names.dat");
  if (!nameresolve::openNamesDat(namesPath)) {
    out << "\n ERROR : Unable to open " << namesPath << std::flush;
    return kItemfindNoNamesFile;
  }

  // The order of the tests decides what an ambiguous item means: "deadbeef" is eight letters and
  // so a physical name, although each letter is a hexadecimal digit too.
  if (isLogicalPath(item)) return resolveLogicalPath(out, item);
  if (isPhysicalNameText(item))
    return resolvePhysicalName(out, item, static_cast<std::int64_t>(nameresolve::physicalNameToNumber(item)));

  std::int64_t number = 0;
  // A digit is required behind the prefix. "0x" alone falls through to the decimal branch, where
  // it reads as 0, the root project.
  if (item.size() >= 3 && item[0] == '0' && (item[1] == 'x' || item[1] == 'X') && isHexDigit(item[2])) {
    const std::string_view digits = std::string_view(item).substr(2);
    if (hexExceedsLargest(digits))
      return refuse(out, "\n Hex number entered exceeds maximum : 0x309f1020ff = 'zzzzzzzz'");
    number = static_cast<std::int64_t>(nameresolve::parseHex64(digits));
  } else if (item.find_first_of("abcdefABCDEF") != std::string::npos) {
    // One letter from a to f anywhere is enough to refuse the item, so "abc/def" ends here, while
    // "12xyz" has none and is read as decimal 12.
    return refuse(out, "\n Hex number entries must be prefixed with '0x'");
  } else {
    // A number that overflows, or a negative one, names no item: no physical
    // name is made of characters outside a to z.
    number = platform::parseInt64(item);
    if (number > nameresolve::kLargestFileNumber || number < 0)
      return refuse(out, "\n Decimal number entered exceeds maximum : 208827064575 = 'zzzzzzzz'");
  }
  return resolvePhysicalName(out, nameresolve::numberToPhysicalName(number), number);
}

}  // namespace itemfind

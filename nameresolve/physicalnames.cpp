/*
 * Converts physical names to numbers and back, parses hexadecimal text, and builds the paths of an
 * item's files. The path functions read the stored data directory at each call, so
 * setDataDirectory has to come first.
 */
#include "nameresolve/physicalnames.h"

#include "platform/file.h"
#include "platform/runstate.h"

namespace nameresolve {

namespace {

std::string& theDataDirectory() {
  static std::string directory;
  return directory;
}

// Every run names its own data directory.
const platform::PerRunState dataDirectoryOfTheRun{platform::freshValueFor(&theDataDirectory)};

int digitOf(char letter) {
  char capital = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
  return capital - 'A';
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Runs from the last letter to the first, so the first ends with weight 1: "baaaaaaa" is 1 and
// "abaaaaaa" is 26.
std::uint64_t physicalNameToNumber(std::string_view name) {
  std::uint64_t value = 0;
  for (std::size_t i = name.size() < 8 ? name.size() : 8; i-- > 0;)
    value = value * 26 + static_cast<std::uint64_t>(static_cast<std::int64_t>(digitOf(name[i])));
  return value;
}

// Takes the highest power first: 27 leaves 1 after the 26s, giving "bbaaaaaa".
std::string numberToPhysicalName(std::int64_t number) {
  std::string name(8, 'a');
  for (int i = 7; i >= 0; --i) {
    std::int64_t power = 1;
    for (int k = 0; k < i; ++k) power *= 26;
    name[static_cast<std::size_t>(i)] = static_cast<char>('a' + number / power);
    number %= power;
  }
  return name;
}

// "1Fg" gives 31. Text without a leading digit gives 0, the same as "0".
std::uint64_t parseHex64(std::string_view text) {
  std::uint64_t value = 0;
  for (char c : text) {
    int digit = hexDigit(c);
    if (digit < 0) break;
    value = (value << 4) + static_cast<std::uint64_t>(digit);
  }
  return value;
}

void setDataDirectory(const std::string& directory) { theDataDirectory() = directory; }

const std::string& dataDirectory() { return theDataDirectory(); }

std::string logFilePathOf(std::string_view physical) {
  const std::string name = platform::lowerCase(physical);
  return platform::joinPath(platform::joinPath(theDataDirectory(), name.substr(0, 1)), name);
}

// "BAAAAAAA" with 'A' becomes <dir>/b/baaaaaaa.a.
std::string dataFilePathOf(std::string_view physical, char dataFileLetter) {
  return logFilePathOf(physical) + "." + platform::lowerCase(std::string_view(&dataFileLetter, 1));
}

}  // namespace nameresolve

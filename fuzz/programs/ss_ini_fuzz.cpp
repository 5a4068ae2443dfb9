// scratchcheck's reading of a user's ss.ini. The input's first line is the
// user's folder name, the rest is ss.ini. A display name is letters in
// lower case taken from the first line that names the user; the setting is
// found exactly when a line holds it, and reading stops there.
#include <cstddef>
#include <cstdint>

#include "fuzz/programs/fuzzcheck.h"
#include "journalreports/scratchcheck.h"
#include "platform/text.h"

using fuzzprograms::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<fuzzprograms::InputLine> lines = fuzzprograms::splitLines(data, size);
  if (lines.empty()) return 0;
  const std::string upperName = platform::upperCase(lines[0].text);
  journalreports::IniReading reading;
  bool named = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& text = lines[i].text;
    const bool stop = journalreports::readIniLine(reading, upperName, text);
    if (!named && reading.displayName) {
      named = true;
      const std::string& name = *reading.displayName;
      const std::size_t at = text.find(upperName);
      check(at != std::string::npos, "the name comes from a line that holds the user's");
      check(name.size() <= text.size() - at, "the name lies in the line");
      check(name == platform::lowerCase(std::string_view(text).substr(at, name.size())), "the name is the line's");
      for (char c : name) check(c >= 'a' && c <= 'z', "the name is lower-case letters");
    }
    check(stop == (text.find("Temp_Path") != std::string::npos), "reading stops exactly at the setting");
    check(reading.tempPath == stop, "the setting is found where reading stops");
    if (stop) break;
  }
  return 0;
}

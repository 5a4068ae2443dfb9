/*
 * Builds the console line that refuses a path, with the path's control bytes spelled out in hex.
 */
#include "listingtools/adminbatch.h"

#include "platform/text.h"

namespace listingtools {

namespace {
bool isControl(char c) {
  // Where char is signed, 0xC3 is negative and would count as below 0x20.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}
}  // namespace

std::string printablePath(std::string_view path) {
  std::string out;
  for (char c : path) {
    // A tab becomes "<0x09>"; bytes from 0x80 up stay as they are.
    if (isControl(c)) out += platform::formatText("<0x%02X>", static_cast<unsigned>(static_cast<unsigned char>(c)));
    else out += c;
  }
  return out;
}

std::string unsafePathMessage(int lineNumber, const std::string& listName, std::string_view path,
                              const char* batchName) {
  // The temporary string from printablePath outlives the call that reads its c_str().
  return platform::formatText(
      "\nERROR Line %d of %s: the path [%s] holds a double quote or a control character; %s not written\n",
      lineNumber, listName.c_str(), printablePath(path).c_str(), batchName);
}

}  // namespace listingtools

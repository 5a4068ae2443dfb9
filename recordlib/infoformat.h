// Formatting an info message: a catalog row's printf format filled with the
// reporting site's arguments. Both editions of the info-code status use it.
//
// The formats are table data, so the compiler cannot check a call against
// them; instead the arguments are checked against the format's conversions,
// one letter per argument:
//   %d %i %c    int                      'd'
//   %x %u %X    unsigned int (%8.8x ...) 'x'
//   %ld         long                     'l'
//   %lu %lx     unsigned long            'u'
//   %s          const char*              's'
// and a call that does not match formats nothing.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

namespace recordlib {

template <typename T>
constexpr char infoArgumentKind() {
  if constexpr (std::is_same_v<T, int>) return 'd';
  else if constexpr (std::is_same_v<T, unsigned int>) return 'x';
  else if constexpr (std::is_same_v<T, long>) return 'l';
  else if constexpr (std::is_same_v<T, unsigned long>) return 'u';
  else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) return 's';
  else static_assert(sizeof(T) == 0, "info message arguments: int, unsigned, long, unsigned long or C text");
}

// A reporting site's prefix: the function name and a blank (when the name
// is not empty) followed by the tag, as in "getRM() ERROR : ".
std::string infoCodePrefix(const char* functionName, const char* tag);

// The argument kinds a printf format expects, one letter per conversion as
// infoArgumentKind gives them; "?" for a conversion outside that list.
std::string infoFormatKinds(const char* format);

// A status's message: `statusFormat` is a reporting site's prefix followed
// by the catalog row's `rowFormat`; the message is that prefix and the row's
// format filled with the arguments, every control character of the filled
// part shown as "?" (platform::shownName). Nothing when `statusFormat` does not end
// with `rowFormat` or `kinds` (one letter per argument) is not
// infoFormatKinds(rowFormat).
std::optional<std::string> formatInfoMessage(const std::string& statusFormat, const char* rowFormat,
                                             const char* kinds, va_list args);

// ---------------------------------------------------------------------------
// The steps both editions take over their own catalog and status. Each
// edition keeps its own rows and its own status (the same number means
// different things in the two); a Row has code, mnemonic, format and
// explanation, a Status code, index, codeText, format, message and
// explanation.

// Code 0, index -1, every text empty.
template <typename Status>
void clearInfoStatus(Status& s) {
  s.code = 0;
  s.index = -1;
  s.codeText.clear();
  s.format.clear();
  s.message.clear();
  s.explanation.clear();
}

// Fills the status from the row of `code`: codeText is code + 256 for a
// negative code and the mnemonic otherwise, format and explanation the
// row's, index the row number. The row number, or -1 with index left as it
// was, codeText empty and format "Info Code Undefined".
template <typename Status, typename Row>
int lookupInCatalog(Status& s, std::span<const Row> catalog, std::int32_t code) {
  s.code = code;
  s.codeText.clear();
  s.format = "Info Code Undefined";
  s.explanation.clear();
  for (std::size_t r = 0; r < catalog.size(); ++r) {
    const Row& row = catalog[r];
    if (row.code != code) continue;
    s.codeText = code < 0 ? std::to_string(code + 256) : std::string(row.mnemonic);
    s.format = row.format;
    s.explanation = row.explanation;
    s.index = static_cast<std::int32_t>(r);
    return static_cast<int>(r);
  }
  return -1;
}

// A reporting site's code: for a catalog code the format becomes the prefix
// (infoCodePrefix) and the row's format, and true; for a code outside the
// catalog the message becomes the prefix, the empty code text and "Info Code
// Undefined" joined by blanks, and false.
template <typename Status, typename Row>
bool setFromCatalog(Status& s, std::span<const Row> catalog, const char* functionName, const char* tag,
                    std::int32_t code) {
  if (lookupInCatalog(s, catalog, code) < 0) {
    s.message = infoCodePrefix(functionName, tag) + " " + s.codeText + " " + s.format;
    return false;
  }
  // The prefix goes in front of the row's format within the status's own
  // text, which keeps its memory from one code to the next: a walk sets the
  // end of a file's records once per file it reads.
  if (tag != nullptr) s.format.insert(0, tag);
  if (functionName != nullptr && *functionName != '\0') {
    s.format.insert(0, 1, ' ');
    s.format.insert(0, functionName);
  }
  return true;
}

// Writes the message (formatInfoMessage) when `index` names the row of
// `code`; otherwise, or when the arguments do not match, leaves it alone.
template <typename Status, typename Row>
void writeCatalogMessage(Status& s, std::span<const Row> catalog, const char* kinds, va_list args) {
  if (s.index < 0 || static_cast<std::size_t>(s.index) >= catalog.size()) return;
  const Row& row = catalog[static_cast<std::size_t>(s.index)];
  if (row.code != s.code) return;
  std::optional<std::string> message = formatInfoMessage(s.format, row.format, kinds, args);
  if (message) s.message = std::move(*message);
}

}  // namespace recordlib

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
#include <optional>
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
// format filled with the arguments. Nothing when `statusFormat` does not end
// with `rowFormat` or `kinds` (one letter per argument) is not
// infoFormatKinds(rowFormat).
std::optional<std::string> formatInfoMessage(const std::string& statusFormat, const char* rowFormat,
                                             const char* kinds, va_list args);

}  // namespace recordlib

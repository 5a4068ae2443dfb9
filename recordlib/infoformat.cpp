#include "recordlib/infoformat.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/text.h"

namespace recordlib {

std::string infoCodePrefix(const char* functionName, const char* tag) {
  std::string prefix;
  if (functionName != nullptr && *functionName != '\0') {
    prefix = functionName;
    prefix += ' ';
  }
  if (tag != nullptr) prefix += tag;
  return prefix;
}

std::string infoFormatKinds(const char* format) {
  std::string kinds;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    bool isLong = false;
    if (*p == 'l') {
      isLong = true;
      ++p;
    }
    switch (*p) {
      case 'd': case 'i': kinds += isLong ? 'l' : 'd'; break;
      case 'c': kinds += isLong ? '?' : 'd'; break;
      case 'u': case 'x': case 'X': kinds += isLong ? 'u' : 'x'; break;
      case 's': kinds += isLong ? '?' : 's'; break;
      case '\0': kinds += '?'; return kinds;
      default: kinds += '?'; break;
    }
  }
  return kinds;
}

std::optional<std::string> formatInfoMessage(const std::string& statusFormat, const char* rowFormat,
                                             const char* kinds, va_list args) {
  const std::size_t rowLength = std::strlen(rowFormat);
  if (statusFormat.size() < rowLength ||
      statusFormat.compare(statusFormat.size() - rowLength, rowLength, rowFormat) != 0)
    return std::nullopt;
  if (infoFormatKinds(rowFormat) != kinds) return std::nullopt;
  const char* format = rowFormat;
  // The conversions of the format have just been matched with the
  // arguments.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  va_list again;
  va_copy(again, args);
  int needed = std::vsnprintf(nullptr, 0, format, args);
  std::string text = statusFormat.substr(0, statusFormat.size() - rowLength);
  if (needed > 0) {
    std::vector<char> out(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(out.data(), out.size(), format, again);
    // The texts filled in are names and paths, from the database or the
    // command line; no format holds a control character of its own, so
    // every one there came with a name and is shown as a name's is.
    text += platform::shownName(std::string_view(out.data(), static_cast<std::size_t>(needed)));
  }
  va_end(again);
#pragma GCC diagnostic pop
  return text;
}

}  // namespace recordlib

#include "winutils/lasterror.h"

#include "platform/error.h"
#include "platform/text.h"

namespace winutils {

std::string formatLastError(const std::string& context) {
  const int code = platform::lastError();
  // The system's message texts end with a line end, and the callers' formats
  // rely on it (spacewatch's failure line has no line end of its own).
  const std::string systemText = platform::systemErrorText(code) + "\n";
  return platform::formatText("%s GetLastError=[%ld] %s", context.c_str(), static_cast<long>(code),
                              systemText.c_str());
}

}  // namespace winutils

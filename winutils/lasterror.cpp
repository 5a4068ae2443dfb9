#include "winutils/lasterror.h"

#include "platform/error.h"

namespace winutils {

std::string formatLastError(const std::string& context) {
  // The system's message texts end with a line end, and the callers' formats
  // rely on it (spacewatch's failure line has no line end of its own).
  return context + " " + platform::lastErrorText() + "\n";
}

}  // namespace winutils

// The record of the last error, shared by every part of the layer; the
// system's own texts and number translations are in the system-call files.
#include "platform/error.h"

#include "platform/text.h"

namespace platform {

namespace {
thread_local SystemError recorded;
thread_local std::uint64_t recordings = 0;
}  // namespace

SystemError lastSystemError() { return recorded; }

ErrorKind lastErrorKind() { return recorded.kind; }

int lastError() { return recorded.native; }

void setLastError(int number) {
  recorded = SystemError{errorKindOf(number), number, windowsErrnoNumber(number), ++recordings};
}

void setLastError(ErrorKind kind) { setLastError(nativeErrorNumber(kind)); }

void setLastUnnumberedError() { recorded = SystemError{ErrorKind::other, 0, -1, ++recordings}; }

void restoreLastError(const SystemError& saved) { recorded = saved; }

std::string errorText(int number) {
  return formatText("GetLastError=[%ld] %s", static_cast<long>(number), systemErrorText(number).c_str());
}

std::string errorText(ErrorKind kind) { return errorText(nativeErrorNumber(kind)); }

std::string lastErrorText() { return errorText(recorded.native); }

}  // namespace platform

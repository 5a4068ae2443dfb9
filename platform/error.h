// Errors of the operating system, in the suite's own terms.
//
// Every call of the layer that fails records the system's error number of the
// calling thread at once, the way the Windows programs read GetLastError right
// after the failing call, and translates it there, once, into the Windows
// numbers that the suite's catalogs are keyed by. Callers then form their
// texts from the record.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The errors the suite tells apart, in its own terms. Every system's number
// maps to one of them (other: one the suite does not name).
enum class ErrorKind {
  none,
  notFound,
  accessDenied,
  exists,
  noSpace,
  crossDevice,
  invalid,
  io,
  timedOut,
  connectionRefused,
  connectionReset,      // the peer reset the connection
  connectionShutDown,   // a send on a connection the peer has shut down
  notRegularFile,       // a database file that is a pipe, device or socket
  tooManyOpenFiles,
  notOpen,              // an operation on a file or socket that is not open
  other,
};

// The kinds by their short names: platform::err::notFound and so on.
namespace err {
using enum ErrorKind;
}  // namespace err

// One recorded error of the operating system.
struct SystemError {
  ErrorKind kind = ErrorKind::none;
  int native = 0;             // the system's own number (on POSIX the errno value)
  long runtimeNumber = -1;    // the Windows C runtime's errno number (ENOENT 2, EACCES 13, ...), -1 for none
  std::uint64_t serial = 0;   // which of the thread's recorded errors it is: tells one record from an equal later one
};

// The error recorded by the layer's last failing call on this thread.
SystemError lastSystemError();

// Its kind, which callers compare; its native number, which texts show.
ErrorKind lastErrorKind();
int lastError();
// Records a native number (inside the layer), translated at once; or a kind,
// recorded as the number the system gives it.
void setLastError(int number);
void setLastError(ErrorKind kind);

// The system's number for a kind (0 for none), and the kind of a system's
// number.
int nativeErrorNumber(ErrorKind kind);
ErrorKind errorKindOf(int native);

// Records a failure that has no native number (kind other), for a part of
// the layer that keeps its own code of it beside the record's serial.
void setLastUnnumberedError();
// Records a saved error again as it was, its serial too: a call that must
// leave the error before it in place.
void restoreLastError(const SystemError& saved);

// The system's text for an error number, without a line end. When the
// system has none, "Unknown error <n>".
std::string systemErrorText(int number);

// The reason an open failed, for a log line: the system's text, or "not a
// regular file" for notRegularFile.
std::string openFailureText(int number);

// "GetLastError=[%ld] %s" of the last recorded error and its system text.
std::string lastErrorText();
std::string errorText(int number);
std::string errorText(ErrorKind kind);

// The translations of setLastError. The Windows C runtime's errno number
// for a native errno value, mapped by symbol (ENOENT 2, EACCES 13, EEXIST 17, ENOSPC 28, EDEADLK 36, ...), so
// that one catalog of texts serves every platform. Values without a
// counterpart map to -1.
long windowsErrnoNumber(int nativeErrno);

}  // namespace platform

// Errors of the operating system, in the suite's own terms.
//
// Every call of the layer that fails records the system's error number of the
// calling thread at once, the way the Windows programs read GetLastError right
// after the failing call, and translates it there, once, into the Windows
// numbers that the suite's catalogs are keyed by. Callers then form their
// texts from the record.
#pragma once

#include <string>

namespace platform {

// One recorded error of the operating system.
struct SystemError {
  int native = 0;             // the system's own number (on POSIX the errno value)
  long runtimeNumber = -1;    // the Windows C runtime's errno number (ENOENT 2, EACCES 13, ...), -1 for none
  long socketNumber = -1;     // the Windows Sockets code (ETIMEDOUT 10060, ...), -1 for none
};

// The error recorded by the layer's last failing call on this thread.
SystemError lastSystemError();

// Its native number, and the recording of a native number (translated at
// once).
int lastError();
void setLastError(int number);

// Records a failure that has a Windows Sockets code but no native number: a
// name that the resolver gives no address for (11001 to 11004).
void setLastSocketError(long socketNumber);

// The system's text for an error number, without a line end. When the
// system has none, "Unknown error <n>".
std::string systemErrorText(int number);

// "GetLastError=[%ld] %s" of the last recorded error and its system text.
std::string lastErrorText();
std::string errorText(int number);

// The translations of setLastError. The Windows C runtime's errno number
// for a native errno value, mapped by symbol (ENOENT 2, EACCES 13, EEXIST 17, ENOSPC 28, EDEADLK 36, ...), so
// that one catalog of texts serves every platform. Values without a
// counterpart map to -1.
long windowsErrnoNumber(int nativeErrno);

// The Windows Sockets error code for a native socket errno value, mapped by
// symbol (ECONNREFUSED 10061, ETIMEDOUT 10060, ...). Unknown values map to
// -1.
long windowsSocketErrorNumber(int nativeErrno);

// Native errno values the suite names on every platform.
namespace err {
extern const int notFound;       // ENOENT
extern const int accessDenied;   // EACCES
extern const int exists;         // EEXIST
extern const int noSpace;        // ENOSPC
extern const int crossDevice;    // EXDEV
extern const int invalid;        // EINVAL
extern const int io;             // EIO
extern const int timedOut;       // ETIMEDOUT
extern const int connectionRefused;  // ECONNREFUSED
}  // namespace err

}  // namespace platform

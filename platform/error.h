// Errors of the operating system, in the suite's own terms.
//
// Every call of the layer that fails records the system's error number of the
// calling thread at once, the way the Windows programs read GetLastError right
// after the failing call. Callers then form their texts from it.
#pragma once

#include <string>

namespace platform {

// The error number recorded by the layer's last failing call on this thread
// (on POSIX the errno value).
int lastError();
void setLastError(int number);

// The system's text for an error number, without a line end. When the
// system has none, "Unknown error <n>".
std::string systemErrorText(int number);

// The reason an open failed, for a log line: the system's text, or "not a
// regular file" for notRegularFile.
std::string openFailureText(int number);

// "GetLastError=[%ld] %s" of the last recorded error and its system text.
std::string lastErrorText();
std::string errorText(int number);

// The Windows C runtime's errno number for a native errno value, mapped by
// symbol (ENOENT 2, EACCES 13, EEXIST 17, ENOSPC 28, EDEADLK 36, ...), so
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
extern const int notRegularFile; // a database file that is a pipe, device or socket (ENODEV)
extern const int tooManyOpenFiles;   // EMFILE
}  // namespace err

}  // namespace platform

// One-line texts for the Windows Sockets error codes met by the alert mail
// and for the runtime errno numbers met when a file cannot be opened. Both
// tables are keyed by the Windows numbers; native errors are mapped onto
// them by symbol before the lookup.
#include "runsupport/catalogs.h"

#include <cstdint>

#include "runsupport/runsupport.h"

namespace runsupport {

namespace {

// The texts begin with the five-digit code and a blank, or six blanks for
// the codes below 10000 and for 10107.
constexpr CatalogRow kWinsockRows[] = {
    {6, "      WSA_INVALID_HANDLE Specified event object handle is invalid."},
    {8, "      WSA_NOT_ENOUGH_MEMORY Insufficient memory available."},
    {87, "      WSA_INVALID_PARAMETER One or more parameters are invalid."},
    {995, "      WSA_OPERATION_ABORTED Overlapped operation aborted."},
    {996, "      WSA_IO_INCOMPLETE Overlapped I/O event object not in signaled state."},
    {997, "      WSA_IO_PENDING Overlapped operations will complete later."},
    {10004, "10004 WSAEINTR Interrupted function call."},
    {10013, "10013 WSAEACCES Permission denied."},
    {10014, "10014 WSAEFAULT Bad address."},
    {10022, "10022 WSAEINVAL Invalid argument."},
    {10024, "10024 WSAEMFILE Too many open files."},
    {10035, "10035 WSAEWOULDBLOCK Resource temporarily unavailable."},
    {10036, "10036 WSAEINPROGRESS Operation now in progress."},
    {10037, "10037 WSAEALREADY Operation already in progress."},
    {10038, "10038 WSAENOTSOCK Socket operation on nonsocket."},
    {10039, "10039 WSAEDESTADDRREQ Destination address required."},
    {10040, "10040 WSAEMSGSIZE Message too long."},
    {10041, "10041 WSAEPROTOTYPE Protocol wrong type for socket."},
    {10042, "10042 WSAENOPROTOOPT Bad protocol option."},
    {10043, "10043 WSAEPROTONOSUPPORT Protocol not supported."},
    {10044, "10044 WSAESOCKTNOSUPPORT Socket type not supported."},
    {10045, "10045 WSAEOPNOTSUPP Operation not supported."},
    {10046, "10046 WSAEPFNOSUPPORT Protocol family not supported."},
    {10047, "10047 WSAEAFNOSUPPORT Address family not supported by protocol family."},
    {10048, "10048 WSAEADDRINUSE Address already in use."},
    {10049, "10049 WSAEADDRNOTAVAIL Cannot assign requested address."},
    {10050, "10050 WSAENETDOWN Network is down."},
    {10051, "10051 WSAENETUNREACH Network is unreachable."},
    {10052, "10052 WSAENETRESET Network dropped connection on reset."},
    {10053, "10053 WSAECONNABORTED Software caused connection abort."},
    {10054, "10054 WSAECONNRESET Connection reset by peer."},
    {10055, "10055 WSAENOBUFS No buffer space available."},
    {10056, "10056 WSAEISCONN Socket is already connected."},
    {10057, "10057 WSAENOTCONN Socket is not connected."},
    {10058, "10058 WSAESHUTDOWN Cannot send after socket shutdown."},
    {10060, "10060 WSAETIMEDOUT   Connection timed out."},
    {10061, "10061 WSAECONNREFUSED Connection refused."},
    {10064, "10064 WSAEHOSTDOWN   Host is down."},
    {10065, "10065 WSAEHOSTUNREACH No route to host."},
    {10067, "10067 WSAEPROCLIM Too many processes."},
    {10091, "10091 WSASYSNOTREADY Network subsystem is unavailable."},
    {10092, "10092 WSAVERNOTSUPPORTED Winsock.dll version out of range."},
    {10093, "10093 WSANOTINITIALISED Successful WSAStartup not yet performed."},
    {10101, "10101 WSAEDISCON Graceful shutdown in progress."},
    {10107, "      WSASYSCALLFAILURE System call failure."},
    {10109, "10109 WSATYPE_NOT_FOUND Class type not found."},
    {11001, "11001 WSAHOST_NOT_FOUND Host not found."},
    {11002, "11002 WSATRY_AGAIN Nonauthoritative host not found."},
    {11003, "11003 WSANO_RECOVERY This is a nonrecoverable error."},
    {11004, "11004 WSANO_DATA  Valid name, no data record of requested type."},
};
// The fallback carries no number, so an unlisted code such as 10025 leaves no trace of its value
// in the returned text. Its six leading blanks keep the symbol in the same column as in the rows.
constexpr const char* kWinsockDefault = "      WSA_UNKNOWN Undefined Windows Sockets Error Code.";

// The value right-aligned in two characters, the symbol left-aligned in
// seven, then the description.
constexpr CatalogRow kErrnoRows[] = {
    {2, " 2 ENOENT  The specified file or directory does not exist or cannot be found"},
    {7, " 7 E2BIG   Argument list too long"},
    {8, " 8 ENOEXEC File not executable or has an invalid executable-file format"},
    {9, " 9 EBADF   File handle invalid or does not refer to an open file or write to read-only file"},
    {10, "10 ECHILD  No spawned processes"},
    {11, "11 EAGAIN  No more processes/Not enough memory/maximum nesting level reached"},
    {12, "12 ENOMEM  Not enough memory available to execute a child process or a _getcwd call"},
    {13, "13 EACCES  File not open/read-only/locking-sharing violation/rename-remove error"},
    {17, "17 EEXIST  Attempt to create a file that already exists"},
    {18, "18 EXDEV   Attempted file move to a different device using the rename function"},
    {22, "22 EINVAL  Invalid function argument or argument out of range"},
    {24, "24 EMFILE  No more file handles are available so no more files can be opened"},
    {28, "28 ENOSPC  No space left on device"},
    {32, "32 EPIPE   The fildes argument is associated with a pipe or FIFO"},
    {33, "33 EDOM    Math argument"},
    {34, "34 ERANGE  Result too large or an argument to a function is too large"},
    {36, "36 EDEADLK Resource deadlock. Math function argument not in the domain of the function"},
};
constexpr const char* kErrnoDefault = "?? errno   Explanation not defined. Check vendor site";

// Taking the array by reference lets the compiler deduce N, so one function serves both tables and
// a new row needs no count changed anywhere. The result points at a string literal or at the
// caller's fallback: it stays valid for the whole run, must not be freed, and is null only if a
// null fallback or row text is put in.
template <std::size_t N>
const char* lookUp(const CatalogRow (&rows)[N], long code, const char* fallback) {
  // A plain scan from the front, so the rows need not be sorted for a lookup to work.
  for (const CatalogRow& row : rows) {
    // The first match wins; a second row with the same code would never be returned.
    if (row.code == code) return row.text;
  }
  return fallback;
}

}  // namespace

// The span views the static table itself, with its length taken from the array, so it stays valid
// after the call. The fallback text is not among the rows.
std::span<const CatalogRow> winsockCatalogRows() { return kWinsockRows; }
std::span<const CatalogRow> errnoCatalogRows() { return kErrnoRows; }

// The parameter is wider than the 32-bit codes so that an out-of-range value is seen before it is
// narrowed. Where long has 32 bits, 4294967302 would otherwise shrink to 6 and wrongly return the
// WSA_INVALID_HANDLE text.
const char* winsockErrorText(std::int64_t code) {
  // Codes are unsigned 32-bit numbers: a negative one has no row.
  if (code < 0 || code > std::int64_t{UINT32_MAX}) return kWinsockDefault;
  // Where long has 32 bits, a code above 2147483647 turns negative here: 4294967295 becomes -1. It
  // still gets the fallback because every row's code is positive, which a new row must keep true.
  return lookUp(kWinsockRows, static_cast<long>(code), kWinsockDefault);
}

// Expects the Windows runtime number, not the native one: 36 is EDEADLK here but ENAMETOOLONG on
// Linux, so an unmapped value could return a believable but wrong text. The open and close failure
// messages format the result with %s, so it must never be null.
const char* errnoText(long value) {
  // No row is negative, so the scan would end in the same fallback; zero passes this test and gets
  // the fallback from the scan.
  if (value < 0) return kErrnoDefault;
  return lookUp(kErrnoRows, value, kErrnoDefault);
}

}  // namespace runsupport

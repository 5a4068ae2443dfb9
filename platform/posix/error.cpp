/*
 * Turns error numbers into text and translates them between errno, the layer's ErrorKind and the
 * Windows C runtime's numbering. Each function works from its argument alone and records no error.
 * nativeErrorNumber and errorKindOf must be changed together: every kind turned into a number
 * comes back as the same kind. The other direction loses detail, since numbers without a kind of
 * their own become ErrorKind::other.
 */
#include "platform/error.h"

#include <cerrno>
#include <cstring>

#include "platform/text.h"

namespace platform {

std::string systemErrorText(int number) {
  char buffer[512];
  // The GNU strerror_r returns the text, which may or may not be buffer.
  const char* text = strerror_r(number, buffer, sizeof buffer);
  if (text == nullptr || *text == '\0') return formatText("Unknown error %d", number);
  return text;
}

// ENODEV is what the file calls record when a database file turns out not to be a regular file;
// the system's own text would speak of a missing device.
std::string openFailureText(int number) {
  if (number == ENODEV) return "not a regular file";
  return systemErrorText(number);
}

// Linux and Windows agree on the numbers listed up to ERANGE (34) and part after it: ENAMETOOLONG
// is 36 on Linux and 38 here, EILSEQ 84 and 42. A number not listed, such as ETIMEDOUT, gives -1.
long windowsErrnoNumber(int e) {
  switch (e) {
    case EPERM: return 1;
    case ENOENT: return 2;
    case ESRCH: return 3;
    case EINTR: return 4;
    case EIO: return 5;
    case ENXIO: return 6;
    case E2BIG: return 7;
    case ENOEXEC: return 8;
    case EBADF: return 9;
    case ECHILD: return 10;
    case EAGAIN: return 11;
    case ENOMEM: return 12;
    case EACCES: return 13;
    case EFAULT: return 14;
    case EBUSY: return 16;
    case EEXIST: return 17;
    case EXDEV: return 18;
    case ENODEV: return 19;
    case ENOTDIR: return 20;
    case EISDIR: return 21;
    case EINVAL: return 22;
    case ENFILE: return 23;
    case EMFILE: return 24;
    case ENOTTY: return 25;
    case EFBIG: return 27;
    case ENOSPC: return 28;
    case ESPIPE: return 29;
    case EROFS: return 30;
    case EMLINK: return 31;
    case EPIPE: return 32;
    case EDOM: return 33;
    case ERANGE: return 34;
    case EDEADLK: return 36;
    case ENAMETOOLONG: return 38;
    case ENOLCK: return 39;
    case ENOSYS: return 40;
    case ENOTEMPTY: return 41;
    case EILSEQ: return 42;
    default: return -1;
  }
}

int nativeErrorNumber(ErrorKind kind) {
  // The switch has no default, so the compiler can warn when a new kind is left out. The return
  // after it serves a value outside the enumeration.
  switch (kind) {
    case ErrorKind::none: return 0;
    case ErrorKind::notFound: return ENOENT;
    case ErrorKind::accessDenied: return EACCES;
    case ErrorKind::exists: return EEXIST;
    case ErrorKind::noSpace: return ENOSPC;
    case ErrorKind::crossDevice: return EXDEV;
    case ErrorKind::invalid: return EINVAL;
    case ErrorKind::io: return EIO;
    case ErrorKind::timedOut: return ETIMEDOUT;
    case ErrorKind::connectionRefused: return ECONNREFUSED;
    case ErrorKind::connectionReset: return ECONNRESET;
    case ErrorKind::connectionShutDown: return EPIPE;
    case ErrorKind::notRegularFile: return ENODEV;
    case ErrorKind::tooManyOpenFiles: return EMFILE;
    case ErrorKind::notOpen: return EBADF;
    case ErrorKind::other: return EPERM;
  }
  return EPERM;
}

ErrorKind errorKindOf(int native) {
  switch (native) {
    case 0: return ErrorKind::none;
    case ENOENT: return ErrorKind::notFound;
    case EACCES: return ErrorKind::accessDenied;
    case EEXIST: return ErrorKind::exists;
    case ENOSPC: return ErrorKind::noSpace;
    case EXDEV: return ErrorKind::crossDevice;
    case EINVAL: return ErrorKind::invalid;
    case EIO: return ErrorKind::io;
    case ETIMEDOUT: return ErrorKind::timedOut;
    case ECONNREFUSED: return ErrorKind::connectionRefused;
    case ECONNRESET: return ErrorKind::connectionReset;
    case EPIPE: return ErrorKind::connectionShutDown;
    case ENODEV: return ErrorKind::notRegularFile;
    case EMFILE: return ErrorKind::tooManyOpenFiles;
    case EBADF: return ErrorKind::notOpen;
    // EPERM ends here too, not under accessDenied. ELOOP becomes other, and turning that back
    // gives EPERM, so keep the native number where the exact reason matters.
    default: return ErrorKind::other;
  }
}

}  // namespace platform

// The system's error texts and the translations of Windows error numbers
// into the suite's kinds and the C runtime's errno numbers.
#include "platform/error.h"

#include <string>

#include "platform/text.h"
#include "platform/win32/native.h"

namespace platform {

// Turns Windows error numbers into texts, errno numbers and the suite's error kinds, and kinds
// back into Windows numbers. Winsock's numbers go through the same kind mappings, as they do not
// clash with the system's. nativeErrorNumber and errorKindOf must stay in step: the number given
// for a kind maps back to that kind, but several numbers can share a kind, so ERROR_PATH_NOT_FOUND
// taken to a kind and back becomes ERROR_FILE_NOT_FOUND.
std::string systemErrorText(int number) {
  // With the allocate flag the system stores the address of its own buffer here, which is why the
  // pointer's address is passed in place of a text; LocalFree releases it once the text is copied.
  // Inserts are ignored because no arguments are given for a message's "%1".
  char* text = nullptr;
  // Language 0x400: the user's default language, as the programs asked.
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(number), 0x400, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string result;
  if (length != 0 && text != nullptr) result.assign(text, length);
  if (text != nullptr) ::LocalFree(text);
  // System messages end in a line break: "Access is denied.\r\n" becomes "Access is denied.",
  // which can stand within a line.
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' '))
    result.pop_back();
  // Reached when the system has no text for the number or the text was blank, so the caller never
  // gets an empty one.
  if (result.empty()) return formatText("Unknown error %d", number);
  return result;
}

std::string openFailureText(int number) {
  // checkOpened records this number for a database file that is not a regular file, so the text
  // says that instead of the system's wording.
  if (number == ERROR_BAD_DEVICE) return "not a regular file";
  return systemErrorText(number);
}

// The C runtime's own translation of Windows errors into errno values.
long windowsErrnoNumber(int e) {
  switch (e) {
    case ERROR_INVALID_FUNCTION: return 22;
    case ERROR_FILE_NOT_FOUND: return 2;
    case ERROR_PATH_NOT_FOUND: return 2;
    case ERROR_TOO_MANY_OPEN_FILES: return 24;
    case ERROR_ACCESS_DENIED: return 13;
    case ERROR_INVALID_HANDLE: return 9;
    case ERROR_ARENA_TRASHED: return 12;
    case ERROR_NOT_ENOUGH_MEMORY: return 12;
    case ERROR_INVALID_BLOCK: return 12;
    case ERROR_BAD_ENVIRONMENT: return 7;
    case ERROR_BAD_FORMAT: return 8;
    case ERROR_INVALID_ACCESS: return 22;
    case ERROR_INVALID_DATA: return 22;
    case ERROR_INVALID_DRIVE: return 2;
    case ERROR_CURRENT_DIRECTORY: return 13;
    case ERROR_NOT_SAME_DEVICE: return 18;
    case ERROR_NO_MORE_FILES: return 2;
    case ERROR_LOCK_VIOLATION: return 13;
    case ERROR_BAD_NETPATH: return 2;
    case ERROR_NETWORK_ACCESS_DENIED: return 13;
    case ERROR_BAD_NET_NAME: return 2;
    case ERROR_FILE_EXISTS: return 17;
    case ERROR_CANNOT_MAKE: return 13;
    case ERROR_FAIL_I24: return 13;
    case ERROR_INVALID_PARAMETER: return 22;
    case ERROR_NO_PROC_SLOTS: return 11;
    case ERROR_DRIVE_LOCKED: return 13;
    case ERROR_BROKEN_PIPE: return 32;
    case ERROR_DISK_FULL: return 28;
    case ERROR_HANDLE_DISK_FULL: return 28;
    case ERROR_INVALID_TARGET_HANDLE: return 9;
    case ERROR_WAIT_NO_CHILDREN: return 10;
    case ERROR_CHILD_NOT_COMPLETE: return 10;
    case ERROR_DIRECT_ACCESS_HANDLE: return 9;
    case ERROR_NEGATIVE_SEEK: return 22;
    case ERROR_SEEK_ON_DEVICE: return 13;
    case ERROR_DIR_NOT_EMPTY: return 41;
    case ERROR_NOT_LOCKED: return 13;
    case ERROR_BAD_PATHNAME: return 2;
    case ERROR_MAX_THRDS_REACHED: return 11;
    case ERROR_LOCK_FAILED: return 13;
    case ERROR_ALREADY_EXISTS: return 17;
    case ERROR_FILENAME_EXCED_RANGE: return 2;
    case ERROR_NESTING_NOT_ALLOWED: return 11;
    case ERROR_NOT_ENOUGH_QUOTA: return 12;
    default:
      // ERROR_SHARING_VIOLATION (32) has no case of its own and gets its 13 here, as it lies
      // between 19 and 36.
      if (e >= ERROR_WRITE_PROTECT && e <= ERROR_SHARING_BUFFER_EXCEEDED) return 13;
      if (e >= ERROR_INVALID_STARTING_CODESEG && e <= ERROR_INFLOOP_IN_RELOC_CHAIN) return 8;
      // No errno value is negative, so -1 tells the caller that the table has no entry, as for
      // ERROR_INVALID_NAME or a Winsock number.
      return -1;
  }
}

int nativeErrorNumber(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::none: return 0;
    case ErrorKind::notFound: return ERROR_FILE_NOT_FOUND;
    case ErrorKind::accessDenied: return ERROR_ACCESS_DENIED;
    case ErrorKind::exists: return ERROR_FILE_EXISTS;
    case ErrorKind::noSpace: return ERROR_DISK_FULL;
    case ErrorKind::crossDevice: return ERROR_NOT_SAME_DEVICE;
    case ErrorKind::invalid: return ERROR_INVALID_PARAMETER;
    case ErrorKind::io: return ERROR_IO_DEVICE;
    case ErrorKind::timedOut: return WSAETIMEDOUT;
    case ErrorKind::connectionRefused: return WSAECONNREFUSED;
    case ErrorKind::connectionReset: return WSAECONNRESET;
    case ErrorKind::connectionShutDown: return WSAESHUTDOWN;
    case ErrorKind::notRegularFile: return ERROR_BAD_DEVICE;
    case ErrorKind::tooManyOpenFiles: return ERROR_TOO_MANY_OPEN_FILES;
    case ErrorKind::notOpen: return ERROR_INVALID_HANDLE;
    // errorKindOf has no case for this number, so its default brings it back as other; a case for
    // it there would break the round trip.
    case ErrorKind::other: return ERROR_INVALID_FUNCTION;
  }
  return ERROR_INVALID_FUNCTION;
}

ErrorKind errorKindOf(int native) {
  switch (native) {
    case 0: return ErrorKind::none;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    // A name that Windows cannot hold counts as a file that is not there. runnableProgram records
    // this number too, for a program with another name than it accepts.
    case ERROR_INVALID_NAME: return ErrorKind::notFound;
    case ERROR_ACCESS_DENIED:
    // A file that another opener holds without sharing reads as access denied, so the kind alone
    // does not tell a file in use from one the user has no rights to.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
    case WSAEACCES: return ErrorKind::accessDenied;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return ErrorKind::exists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ErrorKind::noSpace;
    case ERROR_NOT_SAME_DEVICE: return ErrorKind::crossDevice;
    case ERROR_INVALID_PARAMETER:
    case WSAEINVAL: return ErrorKind::invalid;
    case ERROR_IO_DEVICE:
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_SECTOR_NOT_FOUND: return ErrorKind::io;
    case WSAETIMEDOUT:
    case ERROR_SEM_TIMEOUT: return ErrorKind::timedOut;
    case WSAECONNREFUSED: return ErrorKind::connectionRefused;
    case WSAECONNRESET: return ErrorKind::connectionReset;
    case WSAESHUTDOWN: return ErrorKind::connectionShutDown;
    case ERROR_BAD_DEVICE: return ErrorKind::notRegularFile;
    case ERROR_TOO_MANY_OPEN_FILES:
    case WSAEMFILE: return ErrorKind::tooManyOpenFiles;
    case ERROR_INVALID_HANDLE:
    case WSAENOTSOCK:
    case WSAEBADF: return ErrorKind::notOpen;
    default: return ErrorKind::other;
  }
}

}  // namespace platform

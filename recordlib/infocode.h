// The process-wide info-code status of the record library and its 68-row
// info-code catalog.
//
// A reader that fails sets a code in the status and returns; its caller tests
// `code`. A reporting site works in two steps: setInfoCode, then, when the
// returned `index` is 0 or more, writeInfoMessage with exactly the arguments
// its code's format expects. No reader clears the status: a caller resets it
// before a sequence whose outcome it judges by `code`.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include "recordlib/infoformat.h"

namespace recordlib {

struct InfoCodeStatus {
  std::int32_t code = 0;        // 0 fine, 1..6 a deletion state, negative an error or warning
  std::int32_t exitCode = 0;    // 5 - code for a negative catalog code, 0 for a positive one
  std::int32_t index = 0;       // catalog row; -1 after a reset
  std::string codeText;         // "246" for -10 (code + 256), the mnemonic for 1..6; at most 3 characters
  std::string format;           // the reporting site's prefix and the row's printf format
  std::string message;          // the finished message
  std::string explanation;      // the row's explanation
};

struct InfoCodeRow {
  std::int32_t code;
  const char* mnemonic;         // "SHD" ... "FD" for 6..1, "" for negative codes
  std::int32_t severity;        // 0 information, 1 warning, 2 error
  const char* format;           // printf format; the arguments come from the reporting site
  const char* explanation;
};

// The 68 rows in stored order: 6 to 1, then -1 to -62.
std::span<const InfoCodeRow> infoCodeCatalog();

// The codes that callers test by value.
inline constexpr std::int32_t kInfoEndOfRecords = -28;       // fewer than a marker's bytes left: the records end
inline constexpr std::int32_t kInfoTruncatedDataLength = -33;  // warning: a marker's length was recalculated

namespace detail {
// The one status of the process.
inline InfoCodeStatus theInfoCodeStatus;
}  // namespace detail

// Code 0, exit code 0, index -1, every text empty.
InfoCodeStatus& resetInfoCode();
inline InfoCodeStatus& getInfoCode() { return detail::theInfoCodeStatus; }

// Sets `code`. The prefix is the function name and a blank (when the name is
// not empty) followed by the tag ("getRM() ERROR : "). For a catalog code the
// status takes the row (format = prefix + row format, exit code) and the
// message is left for the site to write; for a code outside the catalog the
// message becomes "%s %s %s" of the prefix, the empty code text and
// "Info Code Undefined", and exit code and index keep their earlier values.
InfoCodeStatus& setInfoCode(const char* functionName, const char* tag, std::int32_t code);

// Fills the status from the row of `code`; the row number, or -1 (index left
// as it was).
int lookupInfoCode(InfoCodeStatus& status, std::int32_t code);

// ---------------------------------------------------------------------------
// Writing the message: the status's format with the site's arguments.
//
// The arguments must match the row format's conversions exactly, in order:
//   %d %i %c    int
//   %x %u %X    unsigned int (with widths such as %8.8x, %4.4x)
//   %ld         long
//   %lu %lx     unsigned long
//   %s          const char*
// The formats are table data, so the compiler cannot check the call; the
// arguments are checked against the row's conversions instead, and a call
// that does not match leaves the message untouched rather than formatting.
// The message is also left untouched when `index` does not name the row of
// `code` (an undefined code keeps the message setInfoCode wrote).
//
// Argument kinds of the codes the record reader and the main program's walk
// set:
//   -10 (s)                       path
//   -13 (s s)                     logical name, data path
//   -17 -18 (x x ld s)            recordType, offset, offset, path
//   -19 -20 -23 (d x ld s)        result or bytes read, offset, offset, path
//   -21 (s s)                     "RecordFile@VaultData", path
//   -22 (d s)                     fileType, path
//   -28 -29 -30 -31 (d x ld s)    result or bytes read, offset, offset, path
//   -32 (x x x x ld s)            DataLen, recordType, checkWord, offset, offset, path
//   -33 (x x x x ld s x ld)       last DataLen, recordType, checkWord, offset, offset, path,
//                                 corrected length, corrected length
//   -34 (x x x x x ld s)          recordType, DataLen, recordType, checkWord, offset, offset, path
//   -39 (s s d)                   logical name, log path, offset
//   -42 (d s)                     seek result, data path
//   -44 (s d)                     data path, offset
//   2, 1 (s)                      name

// The worker: `kinds` holds one letter per argument as infoArgumentKind gives.
void writeInfoMessageChecked(InfoCodeStatus& status, const char* kinds, ...);

template <typename... Args>
void writeInfoMessage(InfoCodeStatus& status, Args... args) {
  static constexpr char kinds[] = {infoArgumentKind<Args>()..., '\0'};
  writeInfoMessageChecked(status, kinds, args...);
}

}  // namespace recordlib

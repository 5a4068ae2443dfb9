// The info-code status of the name-resolution programs (itemfind, grantlist)
// and its 46-row catalog.
//
// This edition is not the main program's (recordlib/infocode.h): its status
// has no exit-code field, its catalog has no severity, and its numbers mean
// other conditions (-28 is a zero record length here, -20 to -23 are
// rights-file errors). Code shared by both editions never tests a raw code.
//
// A reporting site sets a code with setInfoCode and, when the returned
// `index` is 0 or more, writes the message with writeInfoMessage and exactly
// the arguments its format expects. A caller tests `code` (0 success, 1 to 5
// a deletion state, negative an error) and prints `message`; a program ends
// with infoCodeExitCode().
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "recordlib/infoformat.h"

namespace nameresolve {

struct InfoCodeStatus {
  std::int32_t code = 0;        // 0 fine, 1..5 a deletion state, negative an error
  std::int32_t index = -1;      // catalog row; -1 after a reset
  std::string codeText;         // "246" for -10 (code + 256), the mnemonic for 1..5
  std::string format;           // the reporting site's prefix and the row's printf format
  std::string message;          // the finished message
  std::string explanation;      // the row's explanation
};

struct InfoCodeRow {
  std::int32_t code;
  const char* mnemonic;         // "LSD", "LD", "SD", "PD", "FD" for 5..1, "" for errors
  const char* format;           // printf format; the arguments come from the reporting site
  const char* explanation;
};

// The deletion states.
inline constexpr std::int32_t kBothDeleted = 5;           // LSD
inline constexpr std::int32_t kLogicallyDeleted = 4;      // LD: in a deleted project
inline constexpr std::int32_t kSpecificallyDeleted = 3;   // SD: the file itself deleted
inline constexpr std::int32_t kProjectDeleted = 2;        // PD
inline constexpr std::int32_t kFileDeleted = 1;           // FD

// The 46 rows in stored order: 5 to 1, then -1 to -41.
std::span<const InfoCodeRow> infoCodeCatalog();

// Code 0, index -1, every text empty.
InfoCodeStatus& resetInfoCode();
InfoCodeStatus& getInfoCode();

// Sets `code`. The prefix is the function name and a blank (when the name is
// not empty) followed by the tag ("getRM() ERROR : "). For a catalog code the
// format becomes the prefix and the row's format, and the message is left
// for the site to write; for a code outside the catalog the message becomes
// "%s %s %s" of the prefix, the empty code text and "Info Code Undefined",
// and `index` keeps its earlier value.
InfoCodeStatus& setInfoCode(const char* functionName, const char* tag, std::int32_t code);

// Fills the status from the row of `code`; the row number, or -1 (index left
// as it was).
int lookupInfoCode(InfoCodeStatus& status, std::int32_t code);

// The exit code of the current code: code + 255 for an error (214 to 254),
// the code itself for a deletion state, 0 for 0.
int infoCodeExitCode();

// Writes the message: the status's format filled with the site's arguments
// (see recordlib/infoformat.h for the kinds). Nothing is written when the
// arguments do not match the row's conversions or `index` does not name the
// row of `code`.
void writeInfoMessageChecked(InfoCodeStatus& status, const char* kinds, ...);

template <typename... Args>
void writeInfoMessage(InfoCodeStatus& status, Args... args) {
  static constexpr char kinds[] = {recordlib::infoArgumentKind<Args>()..., '\0'};
  writeInfoMessageChecked(status, kinds, args...);
}

// setInfoCode with the tag "ERROR : ", then the message with the arguments.
template <typename... Args>
InfoCodeStatus& reportInfoCode(const char* functionName, std::int32_t code, Args... args) {
  InfoCodeStatus& s = setInfoCode(functionName, "ERROR : ", code);
  if (s.index >= 0) writeInfoMessage(s, args...);
  return s;
}

}  // namespace nameresolve

// Text helpers that do not depend on the operating system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bytesource.h"
#include "platform/file.h"

// Lets the compiler check a printf-style format against its arguments where
// it knows how: `formatIndex` is the format's parameter number (from 1),
// `firstArgument` that of the first argument it formats.
// mingw's formatting follows the C standard (its ANSI stdio), so the
// formats are checked as GNU printf's there.
#if defined(__MINGW32__)
#define VAULT_PRINTF_FORMAT(formatIndex, firstArgument) \
  __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#elif defined(__GNUC__) || defined(__clang__)
#define VAULT_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define VAULT_PRINTF_FORMAT(formatIndex, firstArgument)
#endif

namespace platform {

// printf-style formatting into a string of the needed length.
std::string formatText(const char* format, ...) VAULT_PRINTF_FORMAT(1, 2);

// Reads a text file, or text in memory, line by line; accepts CR LF and LF
// line ends and gives each line without them. A last line without a line end
// is still a line.
class LineReader {
 public:
  // Opens an existing regular file (a link to one is followed); a directory,
  // FIFO or device is refused at once, as a file that cannot be opened.
  bool open(const std::string& path);
  // Reads an already open file from its current position.
  bool attach(File file);
  // Reads `bytes` from their start, under the name `name` (the path the
  // fault hook sees); the bytes must outlive the reading.
  bool attachBytes(std::string_view bytes, std::string name);
  bool isOpen() const { return file_.isOpen(); }
  // False at the end of the file or on a read failure (failed() tells).
  bool next(std::string& line);
  bool failed() const { return failed_; }
  // Whether the line that next() gave last ended with a line end (a last
  // line of the file may not).
  bool lineEnded() const { return lineEnded_; }
  void close() { file_.close(); }

 private:
  // Starts reading `source` afresh.
  bool begin(ByteSource source);

  ByteSource file_;   // the file or the bytes read
  std::string buffer_;
  std::size_t start_ = 0;
  std::size_t searched_ = 0;   // buffer_ from start_ to here holds no line end
  bool eof_ = false;
  bool failed_ = false;
  bool lineEnded_ = false;
};

// A control character: one below blank, or DEL. Names of projects, files,
// users and directories never hold one on the systems the suite serves.
bool isControlCharacter(char c);
// A name read from a database, a listing or a directory that does hold one
// shows each of them as "?" on every line of a report or the console, so
// that it stays on its own line (a CR LF in a name would start a forged
// line) and cannot drive the terminal (an ESC would begin a terminal
// command). maskControlCharacters changes the text in place from `from` on
// and tells whether it held any; shownName gives the shown form of a name.
bool maskControlCharacters(std::string& text, std::size_t from = 0);
std::string shownName(std::string_view name);

// Number text as the Windows runtime's atol and _atoi64 read it: leading
// blanks (space, tab, line ends), an optional sign, then digits up to the
// first non-digit; no digits give 0. A value beyond the type's range gives
// the type's limit of the same sign.
std::int32_t parseLong(std::string_view text);
std::int64_t parseInt64(std::string_view text);

}  // namespace platform

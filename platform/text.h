// Text helpers that do not depend on the operating system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace platform {

// printf-style formatting into a string of the needed length.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reads a text file line by line; accepts CR LF and LF line ends and gives
// each line without them. A last line without a line end is still a line.
class LineReader {
 public:
  bool open(const std::string& path);
  bool isOpen() const { return file_.isOpen(); }
  // False at the end of the file or on a read failure (failed() tells).
  bool next(std::string& line);
  bool failed() const { return failed_; }
  void close() { file_.close(); }

 private:
  File file_;
  std::string buffer_;
  std::size_t start_ = 0;
  bool eof_ = false;
  bool failed_ = false;
};

// A text file written with CR LF line ends. Nothing counts as written until
// close() has succeeded.
class TextWriter {
 public:
  bool open(const std::string& path, bool append = false);
  bool isOpen() const { return file_.isOpen(); }
  bool write(std::string_view text);
  bool close();

 private:
  File file_;
  bool ok_ = true;
};

// Number text as the Windows runtime's atol and _atoi64 read it: leading
// blanks (space, tab, line ends), an optional sign, then digits up to the
// first non-digit; no digits give 0. A value beyond the type's range gives
// the type's limit of the same sign.
std::int32_t parseLong(std::string_view text);
std::int64_t parseInt64(std::string_view text);

}  // namespace platform

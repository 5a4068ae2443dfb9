#include "platform/text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace platform {

std::string formatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  // Most texts are short: one pass into a buffer on the stack, and a second
  // pass into a string of the exact length only for a longer one.
  char small[512];
  int needed = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string out;
  if (needed > 0 && static_cast<std::size_t>(needed) < sizeof small) {
    out.assign(small, static_cast<std::size_t>(needed));
  } else if (needed > 0) {
    out.resize(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(out.data(), out.size(), format, again);
    out.resize(static_cast<std::size_t>(needed));
  }
  va_end(again);
  return out;
}

bool LineReader::open(const std::string& path) {
  // Only a regular file is read: a FIFO or device would hold the run up.
  return begin(ByteSource(File::open(path, OpenMode::ReadDatabaseFile)));
}

bool LineReader::attach(File file) { return begin(ByteSource(std::move(file))); }

bool LineReader::attachBytes(std::string_view bytes, std::string name) {
  return begin(ByteSource::inMemory(bytes, std::move(name)));
}

bool LineReader::begin(ByteSource source) {
  file_ = std::move(source);
  buffer_.clear();
  start_ = 0;
  searched_ = 0;
  eof_ = false;
  failed_ = false;
  return file_.isOpen();
}

bool LineReader::next(std::string& line) {
  if (!file_.isOpen()) return false;
  for (;;) {
    // Only the bytes read since the last search can hold the line end: a
    // long line is searched once, however many reads it takes.
    std::size_t end = buffer_.find('\n', std::max(start_, searched_));
    if (end != std::string::npos) {
      line.assign(buffer_, start_, end - start_);
      start_ = end + 1;
      searched_ = start_;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lineEnded_ = true;
      return true;
    }
    if (eof_) {
      if (start_ >= buffer_.size()) return false;
      line.assign(buffer_, start_, std::string::npos);
      start_ = buffer_.size();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lineEnded_ = false;
      return true;
    }
    buffer_.erase(0, start_);
    start_ = 0;
    searched_ = buffer_.size();
    char chunk[65536];
    std::int64_t got = file_.read(chunk, sizeof chunk);
    if (got < 0) {
      failed_ = true;
      eof_ = true;
    } else if (got == 0) {
      eof_ = true;
    } else {
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }
}

bool isControlCharacter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

bool maskControlCharacters(std::string& text, std::size_t from) {
  bool masked = false;
  for (std::size_t i = from; i < text.size(); ++i) {
    if (isControlCharacter(text[i])) {
      text[i] = '?';
      masked = true;
    }
  }
  return masked;
}

std::string shownName(std::string_view name) {
  std::string shown(name);
  maskControlCharacters(shown);
  return shown;
}

namespace {
template <typename T>
T parseSigned(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                             text[i] == '\v' || text[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulate as a negative number, whose range is the larger.
  T value = 0;
  bool overflow = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    T digit = static_cast<T>(text[i] - '0');
    if (value < (std::numeric_limits<T>::min() + digit) / 10) {
      overflow = true;
      continue;
    }
    value = static_cast<T>(value * 10 - digit);
  }
  if (overflow) return negative ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
  if (negative) return value;
  if (value == std::numeric_limits<T>::min()) return std::numeric_limits<T>::max();
  return static_cast<T>(-value);
}
}  // namespace

std::int32_t parseLong(std::string_view text) { return parseSigned<std::int32_t>(text); }
std::int64_t parseInt64(std::string_view text) { return parseSigned<std::int64_t>(text); }

}  // namespace platform

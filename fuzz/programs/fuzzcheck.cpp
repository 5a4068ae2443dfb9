/*
 * Takes text apart in two ways for the fuzz targets and aborts the process when a property they
 * state is false. Raw input becomes a vector of lines, which a target walks itself or has handed
 * out one at a time through a closure. A written batch line passes through the interpreter's
 * escapes first and the runtime's word split second, since the split must see the text the escapes
 * leave.
 */
#include "fuzz/programs/fuzzcheck.h"

#include <cstdio>
#include <cstdlib>


namespace fuzzprograms {

std::vector<InputLine> splitLines(std::string_view text) {
  std::vector<InputLine> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    InputLine line;
    line.ended = end != std::string_view::npos;
    line.text = text.substr(start, line.ended ? end - start : std::string_view::npos);
    // One "\r" goes, even from a last line without "\n": "a\r\r\n" gives "a\r".
    if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    lines.push_back(std::move(line));
    start = line.ended ? end + 1 : text.size();
  }
  return lines;
}

std::function<bool(std::string&)> lineSource(const std::vector<InputLine>& lines, std::size_t& given) {
  // Both captures are references, so the vector and the counter must outlive the returned
  // function.
  return [&lines, &given](std::string& line) {
    if (given == lines.size()) return false;
    line = lines[given++].text;
    return true;
  };
}

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

std::optional<std::vector<std::string>> interpretedWords(std::string_view line) {
  // The interpreter's pass.
  std::string text;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Tested before the quote state, because a percent sign expands inside double quotes too.
    if (c == '%') {
      if (i + 1 >= line.size() || line[i + 1] != '%') return std::nullopt;
      ++i;
      text += '%';
      continue;
    }
    if (!quoted && c == '^') {
      if (i + 1 >= line.size()) return std::nullopt;
      // A quote escaped here leaves `quoted` alone but still reaches the second pass, where it
      // groups words.
      text += line[++i];
      continue;
    }
    if (!quoted && std::string_view("&|<>()").find(c) != std::string_view::npos) return std::nullopt;
    if (c == '"') quoted = !quoted;
    text += c;
  }
  if (quoted) return std::nullopt;
  // The C runtime's split: blanks separate words outside quotes; 2n
  // backslashes before a quote stand for n and the quote groups, 2n+1 stand
  // for n and a quote that stays.
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  quoted = false;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      ++i;
      continue;
    }
    // Set before quotes are handled, so that "" gives an empty word instead of none.
    inWord = true;
    if (c == '\\') {
      std::size_t run = 0;
      while (i + run < text.size() && text[i + run] == '\\') ++run;
      if (i + run < text.size() && text[i + run] == '"') {
        word.append(run / 2, '\\');
        // Three backslashes and a quote add \" to the word; two add one backslash and switch
        // grouping.
        if (run % 2 == 1) word += '"';
        else quoted = !quoted;
        i += run + 1;
      } else {
        word.append(run, '\\');
        i += run;
      }
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      ++i;
      continue;
    }
    word += c;
    ++i;
  }
  if (inWord) words.push_back(word);
  return words;
}

std::vector<std::string> words(std::initializer_list<std::string_view> list) {
  return std::vector<std::string>(list.begin(), list.end());
}

}  // namespace fuzzprograms

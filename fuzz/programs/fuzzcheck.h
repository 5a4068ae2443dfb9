// Shared pieces of the program parsers' fuzz targets: the input split into
// lines as the layer's line reader splits a file, the split of a written
// batch line back into its words, and a check that ends the run loudly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "listingtools/listline.h"

namespace fuzzprograms {

// A line as the line reader gives it: its line end ("\n", or "\r\n")
// removed; the last line of an input may have none.
struct InputLine {
  std::string text;
  bool ended = true;
};

std::vector<InputLine> splitLines(std::string_view text);
inline std::vector<InputLine> splitLines(const std::uint8_t* data, std::size_t size) {
  return splitLines(std::string_view(reinterpret_cast<const char*>(data), size));
}

// The lines one after the other, as a line reader gives them: false after
// the last; `given` counts the lines handed out.
std::function<bool(std::string&)> lineSource(const std::vector<InputLine>& lines, std::size_t& given);

// Stops the run (a finding) when a property does not hold.
void check(bool holds, const char* what);

// The words the client receives from one line of a batch written for the
// administrator, or nothing when the command interpreter would do more than
// hand the line on: a "%" that is not doubled (an expansion), an unescaped
// & | < > ( ) outside double quotes (an operator), or a double quote left
// open. "%%" becomes "%" and "^" outside quotes takes the next character as
// it is; then the line is split as the Windows C runtime splits a command
// line.
std::optional<std::vector<std::string>> interpretedWords(std::string_view line);

// The words a purge or delete command must split into.
std::vector<std::string> words(std::initializer_list<std::string_view> list);

// The paths of a list's items that a batch carries, in the list's order, as
// `read` (a list's line reader) takes them; nothing when an item is refused.
template <typename Read>
std::optional<std::vector<std::string>> listedPaths(std::string_view contents, Read read) {
  std::vector<std::string> paths;
  for (const InputLine& line : splitLines(contents)) {
    const listingtools::ListLine item = read(line.text);
    if (item.kind == listingtools::ListLineKind::Refused) return std::nullopt;
    if (item.kind == listingtools::ListLineKind::Path) paths.emplace_back(item.path);
  }
  return paths;
}

}  // namespace fuzzprograms

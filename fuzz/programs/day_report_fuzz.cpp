// reconcile's day report, line by line: an item is "P" or "F" and a blank;
// a project is the line's tail from its first "$".
#include <cstddef>
#include <cstdint>

#include "fuzz/programs/fuzzcheck.h"
#include "listingtools/reconcile.h"

using fuzzprograms::check;
using listingtools::DayReportItem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const fuzzprograms::InputLine& line : fuzzprograms::splitLines(data, size)) {
    const std::string_view text = line.text;
    const listingtools::DayReportLine read = listingtools::readDayReportLine(text);
    if (read.item == DayReportItem::None) {
      check(read.path.empty(), "no path without an item");
      continue;
    }
    check(text.size() >= 2 && text[1] == ' ', "an item's second character is a blank");
    if (read.item == DayReportItem::File) {
      check(text[0] == 'F' && read.path.empty(), "a file line is F");
      continue;
    }
    const std::size_t dollar = text.find('$');
    check(text[0] == 'P' && dollar != std::string_view::npos, "a project line is P and has a $");
    check(read.path.data() == text.data() + dollar && read.path.size() == text.size() - dollar,
          "the path is the line's tail from its $");
  }
  return 0;
}

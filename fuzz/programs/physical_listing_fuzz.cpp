// crosswalk's physical listing: every line is an item or passed over at most
// once, in order; an item's physical name is the last eight characters of a
// line, and a file's path lies below the project of the block.
#include <cstddef>
#include <cstdint>

#include "fuzz/programs/fuzzcheck.h"
#include "listingtools/crosswalk.h"

using fuzzprograms::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<fuzzprograms::InputLine> lines = fuzzprograms::splitLines(data, size);
  std::size_t given = 0;
  std::string project;
  int lastSkipped = 0;
  std::size_t events = 0;
  listingtools::readPhysicalListing(
      fuzzprograms::lineSource(lines, given),
      [&](const listingtools::PhysicalItem& item) {
        ++events;
        check(item.physical.size() == 8, "a physical name is eight characters");
        check(given >= 1, "an item comes from a line read");
        if (item.project) {
          check(lines[given - 1].text.starts_with(item.path), "a project is its header's");
          project = item.path;
          check(lines[given - 2].text.ends_with(item.physical), "the physical name ends the project's line");
        } else {
          check(!item.path.empty() && item.path[0] == '$', "a file lies below a project");
          const bool fromLast = lines[given - 1].text.ends_with(item.physical);
          const bool fromBefore = given >= 2 && lines[given - 2].text.ends_with(item.physical);
          check(fromLast || fromBefore, "the physical name ends one of the lines read");
        }
      },
      [&](int line, const char* why) {
        ++events;
        check(line > lastSkipped && static_cast<std::size_t>(line) <= given, "lines are passed over in order");
        check(why != nullptr && *why != '\0', "a reason is given");
        lastSkipped = line;
      });
  check(given == lines.size(), "the listing is read to its end");
  check(events <= lines.size(), "no line gives more than one item or warning");
  return 0;
}

// crosswalk run whole on a physical listing given by the input: a run that
// succeeds counts on the console exactly the items the listing holds.
#include <cstddef>
#include <cstdint>

#include "fuzz/programs/fuzzcheck.h"
#include "fuzz/programs/programfuzz.h"
#include "listingtools/crosswalk.h"
#include "platform/text.h"

using namespace fuzzprograms;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string work = freshDirectory("work");
  const std::string_view contents = inputContents(data, size);
  writeText(work + "/physical.txt", contents);
  const ProgramRun run = runProgram(listingtools::kCrosswalkProgram, {0, 1, 253, 254, 255}, {}, work, data, size);
  // A nonzero exit is accepted only when a failure was injected, so no listing content may make
  // the program fail by itself.
  if (run.exitCode != listingtools::kCrosswalkConverted) {
    check(run.failed, "only an injected failure fails a run");
    return 0;
  }
  // The expected counts come from running readPhysicalListing over the same bytes in memory, which
  // checks the program's file handling and output against the parser's own items. The second
  // callback discards what it is given, since only the items matter here.
  const std::vector<InputLine> lines =
      splitLines(contents);
  std::size_t given = 0;
  int files = 0;
  int projects = 0;
  listingtools::readPhysicalListing(
      lineSource(lines, given),
      [&](const listingtools::PhysicalItem& item) { ++(item.project ? projects : files); }, [](int, const char*) {});
  // With two files and one project the text sought has "2" padded to seven places, then " Files  1
  // Projects"; a count of zero still prints as "0".
  check(run.out.find(platform::formatText("\n\n%7.1d Files  %d Projects\n", files, projects)) != std::string::npos,
        "the console counts the listing's items");
  check(readText(work + "/physical.tot").find(platform::formatText("%7.1d Files  %d Projects %d  Total", files,
                                                                   projects, files + projects)) != std::string::npos,
        "the totals file counts them too");
  return 0;
}

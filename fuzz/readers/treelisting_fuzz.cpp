// The client's tree listing in memory, read into the project table as
// treecount and accessscan read it. Every project entered is a header line
// of the listing cut at its last ":", at a depth the table can show, and no
// more files are counted than the listing has lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "clientreports/treelisting.h"
#include "fuzz/readers/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzzreaders::TargetRun run(data, size);
  const fuzzreaders::PlannedFaults& faults = run.faults();
  const std::string_view listing = run.input();
  // The depth of the command line's project: from the input's first byte.
  const int argumentDepth = listing.empty() ? 0 : static_cast<unsigned char>(listing[0]) % 8;

  clientreports::ProjectTable table;
  const clientreports::ListingResult read = clientreports::readTreeListingText(listing, argumentDepth, table);
  const std::size_t lines = static_cast<std::size_t>(std::count(listing.begin(), listing.end(), '\n')) + 1;
  fuzzreaders::require(table.size() <= clientreports::kProjectLimit && table.size() <= lines,
                       "more projects than header lines");
  std::int64_t files = 0;
  for (const clientreports::ProjectEntry& entry : table.entries()) {
    fuzzreaders::require(!entry.path.empty() && entry.path[0] == '$' && entry.path.find('\n') == std::string::npos &&
                             listing.find(entry.path + ":") != std::string_view::npos,
                         "a project that is no header of the listing");
    fuzzreaders::require(entry.depth >= 0 && entry.depth < clientreports::kTreeColumns, "a depth beyond the table");
    fuzzreaders::require(table.find(entry.path).has_value(), "a project the table cannot find");
    files += entry.fileCount;
  }
  fuzzreaders::require(files >= 0 && static_cast<std::size_t>(files) <= lines, "more files than lines");
  switch (read.end) {
    case clientreports::ListingEnd::ReadFailed:
      fuzzreaders::require(faults.anyFailed(), "a read failed without a fault");
      break;
    case clientreports::ListingEnd::NoColon:
      fuzzreaders::require(!read.line.empty() && read.line[0] == '$' && read.line.find(':') == std::string::npos,
                           "a header without a colon that holds one");
      break;
    case clientreports::ListingEnd::TableFull:
      fuzzreaders::require(table.size() == clientreports::kProjectLimit, "a full table that is not full");
      break;
    case clientreports::ListingEnd::Read:
      break;
  }
  return 0;
}

// wipebatch's list, line by line: an item's purge command comes back from
// the client's split as exactly the item's path, on one line.
#include <cstddef>
#include <cstdint>

#include "clientbatch/batchtext.h"
#include "fuzz/programs/fuzzcheck.h"
#include "listingtools/wipebatch.h"

using fuzzprograms::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const fuzzprograms::InputLine& line : fuzzprograms::splitLines(data, size)) {
    const listingtools::ListLine item = listingtools::readPurgeListLine(line.text);
    const std::string& text = line.text;
    // The length test comes first; "P  " alone is an entry with an empty path.
    const bool entry = text.size() >= 3 && (text[0] == 'P' || text[0] == 'F') && text.compare(1, 2, "  ") == 0;
    check((item.kind != listingtools::ListLineKind::Skipped) == entry, "an item is P or F and two blanks");
    if (!entry) continue;
    // Only two blanks are dropped: "P   $/a" must give " $/a", with its leading blank.
    check(item.path == std::string_view(text).substr(3), "the path follows the two blanks");
    const bool safe = clientbatch::isBatchSafe(item.path, clientbatch::RefusedControls::All);
    check((item.kind == listingtools::ListLineKind::Path) == safe, "a path is refused exactly when unsafe");
    // A refused path has no command to compare, so the batch text is built for accepted ones only.
    if (!safe) continue;
    const std::string command = listingtools::purgeLine(item.path);
    check(command.find('\n') == command.size() - 1 && command.find('\r') == std::string::npos, "one line");
    // The final "\n" is cut off first, because the split treats only spaces and tabs as blanks and
    // would keep it in the last word.
    check(fuzzprograms::interpretedWords(std::string_view(command).substr(0, command.size() - 1)) ==
              std::optional(fuzzprograms::words({"ss", "purge", item.path, "-I-", "-opurge.log"})),
          "the purge command names exactly the path");
  }
  return 0;
}

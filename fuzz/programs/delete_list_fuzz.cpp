// dropbatch's list, line by line: a path taken into ssdel.bar comes back
// from the client's split of its delete command as exactly that path, and
// its block is the same count of lines whatever the path holds.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "clientbatch/batchtext.h"
#include "fuzz/programs/fuzzcheck.h"
#include "listingtools/dropbatch.h"

using fuzzprograms::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int block = 0;
  for (const fuzzprograms::InputLine& line : fuzzprograms::splitLines(data, size)) {
    const listingtools::ListLine item = listingtools::readDeleteListLine(line.text);
    check((item.kind == listingtools::ListLineKind::Skipped) == line.text.empty(), "only an empty line is passed over");
    if (item.kind == listingtools::ListLineKind::Skipped) continue;
    check(item.path == line.text, "the path is the whole line");
    const bool safe = clientbatch::isBatchSafe(item.path, clientbatch::RefusedControls::All);
    check((item.kind == listingtools::ListLineKind::Path) == safe, "a path is refused exactly when unsafe");
    if (!safe) continue;
    const std::string text = listingtools::deleteBlock(item.path, ++block);
    const std::string plain = listingtools::deleteBlock("$/a", block);
    check(std::count(text.begin(), text.end(), '\n') == std::count(plain.begin(), plain.end(), '\n'),
          "a block has as many lines whatever its path");
    check(text.find('\r') == std::string::npos, "no CR inside a block");
    const std::size_t at = text.find("\nss delete ");
    check(at != std::string::npos, "the block deletes");
    const std::size_t end = text.find('\n', at + 1);
    check(fuzzprograms::interpretedWords(std::string_view(text).substr(at + 1, end - at - 1)) ==
              std::optional(fuzzprograms::words({"ss", "delete", item.path, "-I-", "-O&results.txt"})),
          "the delete command names exactly the path");
  }
  return 0;
}

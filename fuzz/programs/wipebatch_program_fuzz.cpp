// wipebatch run whole on a list given by the input: a batch is left only by
// a run that succeeds, and then it holds one purge command per item, in the
// list's order, each naming exactly the item's path.
#include <cstddef>
#include <cstdint>

#include "fuzz/programs/fuzzcheck.h"
#include "fuzz/programs/programfuzz.h"
#include "listingtools/wipebatch.h"

using namespace fuzzprograms;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string work = freshDirectory("work");
  const std::string_view contents = inputContents(data, size);
  writeText(work + "/trashlist.txt", contents);
  const ProgramRun run = runProgram(listingtools::kWipebatchProgram, {0, 1, 2, 3}, {"trashlist.txt"}, work, data, size);
  const bool written = exists(work + "/purge.bar");
  check(written == (run.exitCode == listingtools::kWipebatchWritten), "a batch exactly after a success");
  if (!written) return 0;
  const std::optional<std::vector<std::string>> listed = listedPaths(contents, listingtools::readPurgeListLine);
  check(listed.has_value(), "no batch after a refused path");
  const std::vector<std::string>& expected = *listed;
  const std::vector<std::string> lines = fileLines(work + "/purge.bar");
  check(lines.size() == expected.size(), "one command per item");
  for (std::size_t i = 0; i < lines.size(); ++i)
    check(interpretedWords(lines[i]) == std::optional(words({"ss", "purge", expected[i], "-I-", "-opurge.log"})),
          "each command names exactly its item");
  return 0;
}

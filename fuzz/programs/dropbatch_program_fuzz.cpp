// dropbatch run whole on a list given by the input: a batch is left only by
// a run that succeeds, and then its delete commands name exactly the list's
// paths, in order.
#include <cstddef>
#include <cstdint>

#include "fuzz/programs/fuzzcheck.h"
#include "fuzz/programs/programfuzz.h"
#include "listingtools/dropbatch.h"

using namespace fuzzprograms;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string work = freshDirectory("work");
  const std::string_view contents = inputContents(data, size);
  writeText(work + "/delete.lst", contents);
  const ProgramRun run = runProgram(listingtools::kDropbatchProgram, {0, -1}, {"delete.lst"}, work, data, size);
  const bool written = exists(work + "/ssdel.bar");
  check(written == (run.exitCode == listingtools::kDropbatchWritten), "a batch exactly after a success");
  if (!written) return 0;
  const std::optional<std::vector<std::string>> listed = listedPaths(contents, listingtools::readDeleteListLine);
  check(listed.has_value(), "no batch after a refused path");
  const std::vector<std::string>& expected = *listed;
  std::size_t commands = 0;
  for (const std::string& line : fileLines(work + "/ssdel.bar")) {
    if (!line.starts_with("ss ")) continue;
    check(commands < expected.size(), "no more commands than paths");
    check(interpretedWords(line) ==
              std::optional(words({"ss", "delete", expected[commands], "-I-", "-O&results.txt"})),
          "each command names exactly its path");
    ++commands;
  }
  check(commands == expected.size(), "one command per path");
  return 0;
}

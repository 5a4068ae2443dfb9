// scratchcheck run whole on a server whose user "alice" has the input as
// her ss.ini (another user's is made here): a run that writes its log finds
// the setting for exactly the users whose ss.ini holds it.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "fuzz/programs/fuzzcheck.h"
#include "fuzz/programs/programfuzz.h"
#include "journalreports/scratchcheck.h"
#include "tools/fixturedb/fixturedb.h"

using namespace fuzzprograms;

namespace {

std::size_t occurrences(const std::string& text, const std::string& word) {
  std::size_t count = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string server = freshDirectory("server");
  std::filesystem::create_directories(server + "/data");
  std::filesystem::create_directories(server + "/users/alice");
  std::filesystem::create_directories(server + "/users/bobby");
  fixturedb::writeUserFile(server + "/data", {{"Admin"}, {"alice"}, {"bobby"}});
  const std::string_view contents = inputContents(data, size);
  writeText(server + "/users/alice/ss.ini", contents);
  writeText(server + "/users/bobby/ss.ini", "[BOBBY]\r\nTemp_Path = c:\\temp\r\n");
  const std::string work = freshDirectory("work");
  const ProgramRun run = runProgram(journalreports::kScratchcheckProgram, {server}, work, data, size);
  if (run.exitCode != journalreports::kScratchcheckDone) {
    check(run.failed, "only an injected failure fails a run");
    return 0;
  }
  if (run.failed) return 0;
  const std::string log = readText(work + "/scratchcheck.log");
  const bool aliceHasIt = contents.find("Temp_Path") != std::string_view::npos;
  check(occurrences(log, "<- Good user with a Temp_Path entry.") == (aliceHasIt ? 2u : 1u),
        "the setting is found for exactly the users who have it");
  return 0;
}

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
  // The server, which the program only reads, once per process; only
  // alice's ss.ini changes from one input to the next.
  static const std::string server = [] {
    const std::string path = freshDirectory("server");
    std::filesystem::create_directories(path + "/data");
    std::filesystem::create_directories(path + "/users/alice");
    std::filesystem::create_directories(path + "/users/bobby");
    fixturedb::writeUserFile(path + "/data", {{"Admin"}, {"alice"}, {"bobby"}});
    writeText(path + "/users/bobby/ss.ini", "[BOBBY]\r\nTemp_Path = c:\\temp\r\n");
    return path;
  }();
  const std::string_view contents = inputContents(data, size);
  writeText(server + "/users/alice/ss.ini", contents);
  const std::string work = freshDirectory("work");
  const ProgramRun run = runProgram(journalreports::kScratchcheckProgram, {0, -1}, {server}, work, data, size);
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

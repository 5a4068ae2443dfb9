// lockedlist run whole on a user file made here, with the client's status
// listing given by the input: every line of the undo-checkout batch is a
// remark or one command whose words are exactly those written.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "clientreports/lockedlist.h"
#include "fuzz/programs/fuzzcheck.h"
#include "fuzz/programs/programfuzz.h"
#include "tools/fixturedb/fixturedb.h"

using namespace fuzzprograms;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Both static directories are filled on the first input and kept for later ones, so the user
  // file is written once per process; only status.txt changes.
  static const std::string database = [] {
    const std::string path = freshDirectory("database");
    fixturedb::writeUserFile(path, {{"Admin"}, {"alice"}, {"bob"}, {"carol"}});
    return path;
  }();
  static const std::string listings = [] {
    const std::string path = freshDirectory("listings");
    answerClientFrom(path);
    return path;
  }();
  const std::string_view contents = inputContents(data, size);
  writeText(listings + "/status.txt", contents);
  // Emptied before the run, so an unco.bat found afterwards comes from this input.
  const std::string work = freshDirectory("work");
  const ProgramRun run =
      runProgram(clientreports::kLockedlistProgram, {0, 1, 2, 4, 5, 6, 7, 8, 9, 74}, {database}, work, data, size);
  // A run that completes although its chosen failure was met does not return here: its batch is
  // held to the same rules.
  if (run.exitCode != clientreports::kLockedlistCompleted) {
    check(run.failed || run.exitCode == clientreports::kLockedlistUserTableFull, "only a failure or a full table fails");
    return 0;
  }
  // A missing unco.bat reads as empty text and gives no lines, so a run without a batch passes.
  for (const std::string& line : fileLines(work + "/unco.bat")) {
    if (line.starts_with("rem ")) continue;
    const std::optional<std::vector<std::string>> split = interpretedWords(line);
    // A false check aborts, so `split` holds a value below.
    check(split.has_value(), "an undo line needs no more of the interpreter than its escapes");
    // The size is compared first, which keeps the indexes here and in the next checks within the
    // vector. A blank in the path that was not quoted would make five words and fail.
    check(split->size() == 4 && (*split)[0] == "ss" && (*split)[1] == "undocheckout", "an undo line is one command");
    check((*split)[3].starts_with("-Y") && (*split)[3].ends_with(",wren") &&
              (*split)[3].find(' ') == std::string::npos,
          "the user and the password are one word");
    check((*split)[2].find('/') != std::string::npos, "the path is a project and a file");
  }
  return 0;
}

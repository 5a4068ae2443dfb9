// trashlist run whole with the client's listing of deleted items given by
// the input: a run that succeeds lists on the console exactly the items the
// listing holds.
#include <cstddef>
#include <cstdint>

#include "clientreports/trashlist.h"
#include "fuzz/programs/fuzzcheck.h"
#include "fuzz/programs/programfuzz.h"

using namespace fuzzprograms;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string listings = [] {
    const std::string path = freshDirectory("listings");
    answerClientFrom(path);
    return path;
  }();
  const std::string_view contents = inputContents(data, size);
  writeText(listings + "/dir-d.txt", contents);
  const std::string work = freshDirectory("work");
  const ProgramRun run =
      runProgram(clientreports::kTrashlistProgram, {0, 1, 250, 251, 252, 254, 255, 74}, {}, work, data, size);
  if (run.exitCode != clientreports::kTrashlistWritten) {
    check(run.failed, "only an injected failure fails a run");
    return 0;
  }
  long files = 0;
  long projects = 0;
  std::string project;
  clientreports::DeletedItem item;
  for (const InputLine& line : splitLines(contents))
    if (clientreports::readDeletedLine(project, line.text, item)) ++(item.project ? projects : files);
  check(run.out.find("Total Files " + std::to_string(files) + "    Total Projects " + std::to_string(projects)) !=
            std::string::npos,
        "the totals count the listing's items");
  check(!exists(work + "/trashlist.$$$") && !exists(work + "/trashlist.bat"), "the work files are gone");
  return 0;
}

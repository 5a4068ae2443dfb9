// accessscan run whole on a tree listing made here, with the client's
// history output given by the input: no run leaves the batch, which holds
// the password (but one whose removal was the failure); a run that succeeds
// counts every project of the tree once and leaves no work file either.
#include <cstddef>
#include <cstdint>

#include "clientreports/accessscan.h"
#include "fuzz/programs/fuzzcheck.h"
#include "fuzz/programs/programfuzz.h"

using namespace fuzzprograms;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The tree's listing and the client's settings, once per process; only
  // the history output changes from one input to the next.
  static const std::string listings = [] {
    const std::string path = freshDirectory("listings");
    writeText(path + "/dir.txt",
              "$/:\r\n$Empty\r\n$Website\r\nreadme.txt\r\n\r\n$/Empty:\r\nNo items found under $/Empty\r\n\r\n"
              "$/Website:\r\n$Bare\r\nindex.html\r\n\r\n$/Website/Bare:\r\nNo items found under $/Website/Bare\r\n\r\n"
              "5 item(s)\r\n");
    answerClientFrom(path);
    return path;
  }();
  const std::string_view contents = inputContents(data, size);
  writeText(listings + "/history.txt", contents);
  const std::string work = freshDirectory("work");
  const ProgramRun run = runProgram(
      clientreports::kAccessscanProgram,
      {0, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255, 74},
      {"$/", "-Yalice,tulips", "-RY"}, work, data, size);
  check(!exists(work + "/accessscan.bat") || run.notRemoved == "accessscan.bat",
        "the batch that holds the password is gone however the run ends");
  if (run.exitCode != clientreports::kAccessscanWritten) {
    check(run.failed || run.exitCode == clientreports::kAccessscanHistoryUnended, "only a failure or a cut line fails");
    return 0;
  }
  check(run.out.find(" out of 4 projects in the $/ tree") != std::string::npos, "every project is counted once");
  check(!exists(work + "/accessscan.$$1") && !exists(work + "/accessscan.$$2"), "the work files are gone");
  return 0;
}

// reconcile run whole with one of its two reports given by the input (the
// first byte of the contents chooses which) and the other made here: a run
// either writes its differences or leaves reconcile.txt empty or absent.
#include <cstddef>
#include <cstdint>

#include "fuzz/programs/fuzzcheck.h"
#include "fuzz/programs/programfuzz.h"
#include "listingtools/reconcile.h"

using namespace fuzzprograms;

namespace {

std::string treeReport() {
  std::string text = "Tree count report\n";
  for (int i = 0; i < 9; ++i) text += "\n";
  text += "      3 $/\n      2 $/Website\n      1 $/Website/images\n      0 $/Tools\n";
  return text;
}

std::string dayReport() {
  return "Vault Physical File to Project Concordance\n\nT  Physical  Project Name\n"
         "P  AAAAAAAA   $/\nF  BAAAAAAA   $/readme.txt\nP  CAAAAAAA   $/Website\n"
         "F  DAAAAAAA   $/Website/index.html\nF  EAAAAAAA   $/Website/style.css\nP  FAAAAAAA   $/Tools\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string work = freshDirectory("work");
  std::string_view contents = inputContents(data, size);
  const bool replaceTree = contents.empty() || (contents[0] & 1) == 0;
  if (!contents.empty()) contents.remove_prefix(1);
  writeText(work + "/tree.txt", replaceTree ? std::string(contents) : treeReport());
  writeText(work + "/physical.Mon", replaceTree ? dayReport() : std::string(contents));
  const ProgramRun run = runProgram(listingtools::kReconcileProgram, {0, 250, 251, 252, 253, 254, 255},
                                    {"tree.txt", "physical.Mon"}, work, data, size);
  if (run.exitCode == listingtools::kReconcileWritten) {
    check(readText(work + "/reconcile.txt").find("<--- Total Projects") != std::string::npos,
          "a run that succeeds writes its totals");
  } else {
    check(!exists(work + "/reconcile.txt") || readText(work + "/reconcile.txt").empty(),
          "a run that fails leaves no differences");
  }
  return 0;
}

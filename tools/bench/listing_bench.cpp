// lockedlist, trashlist and accessscan for bench/run-listing-bench only
// (built with -DVAULT_BENCH=ON, never shipped): the first argument names the
// program, the rest are its own. The wait's turns end as soon as the client
// has finished instead of after their seconds, so the figures measure the
// program and the client double. When VAULT_BENCH_TIMES names a file, three
// figures are written there at the end of the run: the program's own
// processor time in seconds so far (its children's apart), its peak
// resident memory in KiB as the system's status file gives it, and the
// processor seconds of its children (the batch runners and the clients they
// ran), or -1 where the system does not keep them. The children's figure
// lets a caller that times the whole run from outside take them away and
// keep the program's own time with its end (the freeing of its memory at
// exit) included.
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>

#include "clientreports/accessscan.h"
#include "clientreports/lockedlist.h"
#include "clientreports/trashlist.h"
#include "platform/batch.h"
#include "platform/clock.h"

namespace {

// VmHWM of the process's status file, or 0 where there is none.
long peakKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == "VmHWM:") {
      long kilobytes = 0;
      status >> kilobytes;
      return kilobytes;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const runner::Program* program = nullptr;
  const std::string word = argc > 1 ? argv[1] : "";
  if (word == "lockedlist") program = &clientreports::kLockedlistProgram;
  if (word == "trashlist") program = &clientreports::kTrashlistProgram;
  if (word == "accessscan") program = &clientreports::kAccessscanProgram;
  if (program == nullptr) {
    std::cerr << "listing_bench: the first argument is lockedlist, trashlist or accessscan\n";
    return 2;
  }
  platform::setSleepForTesting([](std::uint32_t) { platform::waitForStartedBatchesForTesting(); });
  const int code = runner::runMain(*program, argc - 1, argv + 1);
  if (const char* times = std::getenv("VAULT_BENCH_TIMES"); times != nullptr && *times != '\0') {
    const double own = static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
    std::ofstream(times) << std::fixed << std::setprecision(6) << own << ' ' << peakKilobytes() << ' '
                         << platform::waitedChildrenProcessorSeconds().value_or(-1.0) << '\n';
  }
  return code;
}

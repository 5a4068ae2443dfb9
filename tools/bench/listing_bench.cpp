// lockedlist, trashlist and accessscan for bench/run-listing-bench only
// (built with -DVAULT_BENCH=ON, never shipped): the first argument names the
// program, the rest are its own. The wait's turns end as soon as the client
// has finished instead of after their seconds, so the figures measure the
// program and the client double. When VAULT_BENCH_TIMES names a file, the
// program's own processor time in seconds (its children's, the double's
// among them, apart) and its peak resident memory in KiB as the system's
// status file gives it are written there at the end of the run.
#include <cstdlib>
#include <ctime>
#include <fstream>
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
    std::ofstream(times) << static_cast<double>(std::clock()) / CLOCKS_PER_SEC << ' ' << peakKilobytes() << '\n';
  }
  return code;
}

// treecount for the benchmark only (built with -DVAULT_BENCH=ON, never
// shipped): the wait's turns end as soon as the client has finished instead
// of after 50 seconds, so the figures measure the listing and the journal.
#include <iostream>

#include "clientreports/treecount.h"
#include "platform/batch.h"
#include "platform/clock.h"

int main(int argc, char** argv) {
  platform::setSleepForTesting([](std::uint32_t) { platform::waitForStartedBatchesForTesting(); });
  return runner::runMain({.word = "treecount", .runWithLock = clientreports::runTreecount}, argc, argv);
}

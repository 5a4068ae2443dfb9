// A program that waits without end under a test's clock ends the test binary
// with a message that names the test, in place of a test that never ends.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/clock.h"
#include "tools/testsupport/testsupport.h"

namespace {

void waitWithoutEnd() {
  testsupport::ScopedSleep sleep{[](std::uint32_t) {}};
  for (;;) platform::sleepMilliseconds(5000);
}

TEST(TestsupportScopedSleepDeathTest, AnEndlessWaitEndsTheTestsWithItsName) {
  EXPECT_EXIT(waitWithoutEnd(), ::testing::ExitedWithCode(1),
              "TestsupportScopedSleepDeathTest.AnEndlessWaitEndsTheTestsWithItsName: the program slept 1000000 times");
}

TEST(TestsupportScopedSleep, ATestsSleepsReachItsSleeperAndTheSystemsComesBackAfterwards) {
  int turns = 0;
  {
    testsupport::ScopedSleep sleep{[&](std::uint32_t ms) { turns += static_cast<int>(ms); }};
    platform::sleepMilliseconds(2);
    platform::sleepMilliseconds(3);
  }
  platform::sleepMilliseconds(0);
  EXPECT_EQ(turns, 5);
}

}  // namespace

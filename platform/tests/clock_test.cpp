#include "platform/clock.h"

#include <gtest/gtest.h>

#include "tools/testsupport/testsupport.h"

namespace {

using testsupport::localTimeOf;

class PlatformClock : public ::testing::Test {
 protected:
  void TearDown() override {
    platform::setClockForTesting({});
    platform::setLocalTimeForTesting({});
    platform::setMillisecondTimerForTesting({});
    platform::setSleepForTesting({});
  }
};

TEST_F(PlatformClock, DateTextPadsTheDayWithAZero) {
  platform::setLocalTimeForTesting([](std::time_t) { return localTimeOf(1980, 1, 2, 2, 3, 55, 3); });
  EXPECT_EQ(platform::dateText(0), "Wed Jan 02 02:03:55 1980\n");
  EXPECT_EQ(platform::dateText(0).size(), 25u);
}

struct FormatCase {
  const char* format;
  platform::LocalTime time;
  const char* expected;
};

class PlatformClockFormat : public PlatformClock, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(PlatformClockFormat, FormatsInTheCLocale) {
  EXPECT_EQ(platform::formatTime(GetParam().format, GetParam().time), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformClockFormat,
    ::testing::Values(FormatCase{"%a %b %d %Y %H:%M:%S", localTimeOf(2004, 12, 6, 9, 15, 2, 1), "Mon Dec 06 2004 09:15:02"},
                      FormatCase{"%A %B %j %y %m", localTimeOf(2004, 12, 15, 0, 0, 0, 3, 349), "Wednesday December 350 04 12"},
                      FormatCase{"%I%p %I%p 100%%", localTimeOf(2004, 1, 1, 0, 0, 0, 4), "12AM 12AM 100%"},
                      FormatCase{"%I%p", localTimeOf(2004, 1, 1, 13, 0, 0, 4), "01PM"},
                      FormatCase{"%q", localTimeOf(2004, 1, 1, 13, 0, 0, 4), "%q"}));

TEST_F(PlatformClock, SeamsReplaceClockTimerAndSleep) {
  platform::setClockForTesting([] { return std::time_t{1102000000}; });
  platform::setMillisecondTimerForTesting([] { return 4242u; });
  std::uint32_t slept = 0;
  platform::setSleepForTesting([&](std::uint32_t ms) { slept += ms; });
  EXPECT_EQ(platform::now(), 1102000000);
  EXPECT_EQ(platform::millisecondTimer(), 4242u);
  platform::sleepMilliseconds(50000);
  EXPECT_EQ(slept, 50000u);
}

// The real timer moves forward: read until the reading changes (its next
// tick), never sleeping; the change is a step forward, across the timer's
// wrap as well.
TEST_F(PlatformClock, RealTimerAdvances) {
  const std::uint32_t a = platform::millisecondTimer();
  std::uint32_t b = a;
  while (b == a) b = platform::millisecondTimer();
  EXPECT_LT(b - a, 1u << 31);
}

TEST_F(PlatformClock, LocalTimeOfTheRealClockIsConsistent) {
  platform::LocalTime t = platform::localTime(platform::now());
  EXPECT_GE(t.year, 2020);
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
}

}  // namespace

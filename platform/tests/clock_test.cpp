#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>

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

// A known time in a fixed zone (a POSIX zone text, no summer time) has a
// known local date and time, worked out by hand.
struct ZoneCase {
  const char* name;
  const char* zone;
  std::time_t time;
  platform::LocalTime expected;
};

class PlatformClockZones : public PlatformClock, public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(PlatformClockZones, AKnownTimeInAFixedZoneGivesItsKnownDate) {
  if (!testsupport::kPosix) GTEST_SKIP() << testsupport::posixOnly("a time zone set through TZ");
  const ZoneCase& c = GetParam();
  testsupport::ScopedEnvironment zone("TZ", c.zone);
  const platform::LocalTime t = platform::localTime(c.time);
  const platform::LocalTime& e = c.expected;
  EXPECT_EQ(t.year, e.year);
  EXPECT_EQ(t.month, e.month);
  EXPECT_EQ(t.day, e.day);
  EXPECT_EQ(t.hour, e.hour);
  EXPECT_EQ(t.minute, e.minute);
  EXPECT_EQ(t.second, e.second);
  EXPECT_EQ(t.weekday, e.weekday);
  EXPECT_EQ(t.yearDay, e.yearDay);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformClockZones,
    ::testing::Values(
        // 2005-01-01 00:00:00 UTC, seen west and east of Greenwich.
        ZoneCase{"WestOfTheYearEnd", "EST5", 1104537600, localTimeOf(2004, 12, 31, 19, 0, 0, 5, 365)},
        ZoneCase{"EastOfTheYearEnd", "<+14>-14", 1104537600, localTimeOf(2005, 1, 1, 14, 0, 0, 6, 0)},
        ZoneCase{"HalfHourZone", "<+0530>-5:30", 1782000000, localTimeOf(2026, 6, 21, 5, 30, 0, 0, 171)},
        ZoneCase{"LeapDay", "UTC0", 951825600, localTimeOf(2000, 2, 29, 12, 0, 0, 2, 59)}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever the machine's zone, noon UTC on the 15th of a month is the 14th,
// 15th or 16th of that month in local time (no zone lies 14 hours or more
// from UTC), and the weekday and day of the year are those of that date as
// the standard calendar counts them.
TEST_F(PlatformClock, MidMonthInAnyZoneIsInTheSameMonth) {
  using namespace std::chrono;
  for (unsigned m = 1; m <= 12; ++m) {
    const sys_days noonDay = year{2026} / month{m} / day{15};
    const std::time_t t = system_clock::to_time_t(system_clock::time_point(noonDay + hours{12}));
    const platform::LocalTime local = platform::localTime(t);
    EXPECT_EQ(local.year, 2026) << "month " << m;
    EXPECT_EQ(local.month, static_cast<int>(m)) << "month " << m;
    EXPECT_GE(local.day, 14) << "month " << m;
    EXPECT_LE(local.day, 16) << "month " << m;
    const sys_days localDay = year{local.year} / month{static_cast<unsigned>(local.month)} /
                              day{static_cast<unsigned>(local.day)};
    EXPECT_EQ(local.weekday, static_cast<int>(weekday{localDay}.c_encoding())) << "month " << m;
    EXPECT_EQ(local.yearDay, (localDay - sys_days{year{local.year} / January / 1}).count()) << "month " << m;
  }
}

TEST_F(PlatformClock, LocalTimeOfTheRealClockIsConsistent) {
  platform::LocalTime t = platform::localTime(platform::now());
  EXPECT_GE(t.year, 2020);
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
}

}  // namespace

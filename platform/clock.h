// Time: the local clock, the millisecond timer and sleep, each replaceable
// in-process by tests, and the date texts the programs print.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// Broken-down local time.
struct LocalTime {
  int year = 1970;
  int month = 1;      // 1..12
  int day = 1;        // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 4;    // 0 = Sunday
  int yearDay = 0;    // 0..365
};

std::time_t now();
LocalTime localTime(std::time_t t);
std::uint32_t millisecondTimer();
void sleepMilliseconds(std::uint32_t ms);
// The processor time, user and system, in seconds, of every child of this
// process that has ended and been waited for, with that of their own
// children they waited for; nothing where the system does not keep it.
std::optional<double> waitedChildrenProcessorSeconds();

// The 24-character date and time and a newline, with a zero-padded day:
// "Wed Jan 02 02:03:55 1980\n". English names whatever the locale.
std::string dateText(std::time_t t);
// strftime-style formatting of a local time in the C locale. Supports
// %a %A %b %B %d %H %M %S %Y %y %m %j %p %I %%.
std::string formatTime(const char* format, const LocalTime& t);
// The local time zone's abbreviated name in force at t ("UTC", "CET").
std::string timeZoneName(std::time_t t);
const char* weekdayAbbreviation(int weekday);  // "Sun".."Sat"
const char* monthAbbreviation(int month);      // 1 -> "Jan"

// Test seams. An empty function restores the system's own.
void setClockForTesting(std::function<std::time_t()> clock);
void setLocalTimeForTesting(std::function<LocalTime(std::time_t)> convert);
void setMillisecondTimerForTesting(std::function<std::uint32_t()> timer);
void setSleepForTesting(std::function<void(std::uint32_t)> sleeper);

}  // namespace platform

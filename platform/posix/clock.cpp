/*
 * Reads the wall and monotonic clocks, sleeps, and reports processor time and the time zone's name
 * through direct system and C library calls, keeping no state of its own between calls.
 */
#include <sys/resource.h>
#include <time.h>

#include <cerrno>

#include "platform/clockcalls.h"

namespace platform::systemcalls {

std::time_t now() { return ::time(nullptr); }

LocalTime localTime(std::time_t t) {
  struct tm tm {};
  ::localtime_r(&t, &tm);
  LocalTime lt;
  // The C library counts years from 1900 and months from 0: March 2024 arrives as 124 and 2. The
  // weekday (Sunday is 0) and the day of the year keep their count from 0.
  lt.year = tm.tm_year + 1900;
  lt.month = tm.tm_mon + 1;
  lt.day = tm.tm_mday;
  lt.hour = tm.tm_hour;
  lt.minute = tm.tm_min;
  lt.second = tm.tm_sec;
  lt.weekday = tm.tm_wday;
  lt.yearDay = tm.tm_yday;
  return lt;
}

std::uint64_t monotonicMilliseconds() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

void sleepMilliseconds(std::uint32_t ms) {
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // An interrupted nanosleep writes the time still left into ts, so the next round sleeps only the
  // rest.
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Children count only once they have ended and been waited for.
std::optional<double> waitedChildrenProcessorSeconds() {
  struct rusage usage {};
  if (::getrusage(RUSAGE_CHILDREN, &usage) != 0) return std::nullopt;
  const auto seconds = [](const struct timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace platform::systemcalls

namespace platform {

std::string timeZoneName(std::time_t t) {
  struct tm tm {};
  if (::localtime_r(&t, &tm) == nullptr || tm.tm_zone == nullptr) return "";
  return tm.tm_zone;
}

}  // namespace platform

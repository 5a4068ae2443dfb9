#include "platform/clock.h"

#include <time.h>

#include <cerrno>
#include <utility>

namespace platform {

namespace {
std::function<std::time_t()>& clockSeam() {
  static std::function<std::time_t()> f;
  return f;
}
std::function<LocalTime(std::time_t)>& localSeam() {
  static std::function<LocalTime(std::time_t)> f;
  return f;
}
std::function<std::uint32_t()>& timerSeam() {
  static std::function<std::uint32_t()> f;
  return f;
}
std::function<void(std::uint32_t)>& sleepSeam() {
  static std::function<void(std::uint32_t)> f;
  return f;
}
}  // namespace

std::time_t now() {
  if (clockSeam()) return clockSeam()();
  return ::time(nullptr);
}

LocalTime localTime(std::time_t t) {
  if (localSeam()) return localSeam()(t);
  struct tm tm {};
  ::localtime_r(&t, &tm);
  LocalTime lt;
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

std::string timeZoneName(std::time_t t) {
  struct tm tm {};
  if (::localtime_r(&t, &tm) == nullptr || tm.tm_zone == nullptr) return "";
  return tm.tm_zone;
}

std::uint32_t millisecondTimer() {
  if (timerSeam()) return timerSeam()();
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // Wraps like the Windows timer, every 2^32 milliseconds.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                    static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
}

void sleepMilliseconds(std::uint32_t ms) {
  if (sleepSeam()) return sleepSeam()(ms);
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void setClockForTesting(std::function<std::time_t()> clock) { clockSeam() = std::move(clock); }
void setLocalTimeForTesting(std::function<LocalTime(std::time_t)> convert) { localSeam() = std::move(convert); }
void setMillisecondTimerForTesting(std::function<std::uint32_t()> timer) { timerSeam() = std::move(timer); }
void setSleepForTesting(std::function<void(std::uint32_t)> sleeper) { sleepSeam() = std::move(sleeper); }

}  // namespace platform

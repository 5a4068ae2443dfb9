// The clock on Windows: the system time, its local-time conversion through
// the time-zone rules, GetTickCount64 and Sleep.
#include <string>

#include "platform/clockcalls.h"
#include "platform/win32/native.h"

namespace platform {

namespace {

FILETIME fileTimeOf(std::time_t t) {
  const std::uint64_t ticks = static_cast<std::uint64_t>(t) * 10000000ull + 116444736000000000ull;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}

// The local time at t; false when the system cannot convert it.
bool localSystemTime(std::time_t t, SYSTEMTIME& local) {
  const FILETIME ft = fileTimeOf(t < 0 ? 0 : t);
  SYSTEMTIME utc;
  return ::FileTimeToSystemTime(&ft, &utc) && ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
}

bool leapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int dayOfYear(int year, int month, int day) {
  static constexpr int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  return kBefore[month - 1] + day - 1 + (month > 2 && leapYear(year) ? 1 : 0);
}

std::string narrow(const wchar_t* text) {
  char buffer[128] = {};
  if (::WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr) == 0) return "";
  return buffer;
}

}  // namespace

namespace systemcalls {

std::time_t now() {
  FILETIME ft;
  ::GetSystemTimeAsFileTime(&ft);
  return timeOf(ft);
}

LocalTime localTime(std::time_t t) {
  LocalTime lt;
  SYSTEMTIME st;
  if (!localSystemTime(t, st)) return lt;
  lt.year = st.wYear;
  lt.month = st.wMonth;
  lt.day = st.wDay;
  lt.hour = st.wHour;
  lt.minute = st.wMinute;
  lt.second = st.wSecond;
  lt.weekday = st.wDayOfWeek;
  lt.yearDay = dayOfYear(st.wYear, st.wMonth, st.wDay);
  return lt;
}

std::uint64_t monotonicMilliseconds() { return ::GetTickCount64(); }

void sleepMilliseconds(std::uint32_t ms) { ::Sleep(ms); }

// Windows keeps no total of ended children.
std::optional<double> waitedChildrenProcessorSeconds() { return std::nullopt; }

}  // namespace systemcalls

// The zone's standard or daylight name, whichever is in force at t: the
// offset at t is compared with the zone's daylight offset.
std::string timeZoneName(std::time_t t) {
  TIME_ZONE_INFORMATION zone;
  if (::GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) return "";
  SYSTEMTIME local;
  SYSTEMTIME utc;
  const FILETIME ft = fileTimeOf(t < 0 ? 0 : t);
  if (!::FileTimeToSystemTime(&ft, &utc) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
    return narrow(zone.StandardName);
  FILETIME localFt;
  if (!::SystemTimeToFileTime(&local, &localFt)) return narrow(zone.StandardName);
  const long long offsetMinutes =
      (static_cast<long long>(timeOf(localFt)) - static_cast<long long>(timeOf(ft))) / 60;
  const bool daylight = zone.DaylightBias != 0 && offsetMinutes == -(zone.Bias + zone.DaylightBias);
  return narrow(daylight ? zone.DaylightName : zone.StandardName);
}

}  // namespace platform

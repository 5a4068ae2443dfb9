// The clock seams: each call goes to the test's replacement when one is
// installed, otherwise to the system.
#include "platform/clock.h"

#include <utility>

#include "platform/clockcalls.h"

namespace platform {

namespace {
// One replacement per seam; each seam has a function type of its own.
template <typename Function>
Function& seam() {
  static Function installed;
  return installed;
}
using ClockSeam = std::function<std::time_t()>;
using LocalTimeSeam = std::function<LocalTime(std::time_t)>;
using TimerSeam = std::function<std::uint32_t()>;
using SleepSeam = std::function<void(std::uint32_t)>;
}  // namespace

std::time_t now() { return seam<ClockSeam>() ? seam<ClockSeam>()() : systemcalls::now(); }

LocalTime localTime(std::time_t t) {
  return seam<LocalTimeSeam>() ? seam<LocalTimeSeam>()(t) : systemcalls::localTime(t);
}

std::uint32_t millisecondTimer() {
  if (seam<TimerSeam>()) return seam<TimerSeam>()();
  // Wraps like the Windows timer, every 2^32 milliseconds.
  return static_cast<std::uint32_t>(systemcalls::monotonicMilliseconds());
}

void sleepMilliseconds(std::uint32_t ms) {
  if (seam<SleepSeam>()) return seam<SleepSeam>()(ms);
  systemcalls::sleepMilliseconds(ms);
}

std::optional<double> waitedChildrenProcessorSeconds() { return systemcalls::waitedChildrenProcessorSeconds(); }

void setClockForTesting(std::function<std::time_t()> clock) { seam<ClockSeam>() = std::move(clock); }
void setLocalTimeForTesting(std::function<LocalTime(std::time_t)> convert) {
  seam<LocalTimeSeam>() = std::move(convert);
}
void setMillisecondTimerForTesting(std::function<std::uint32_t()> timer) { seam<TimerSeam>() = std::move(timer); }
void setSleepForTesting(std::function<void(std::uint32_t)> sleeper) { seam<SleepSeam>() = std::move(sleeper); }

}  // namespace platform

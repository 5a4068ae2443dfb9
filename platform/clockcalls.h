// The clock calls that each operating system's files of the layer implement
// (posix/, win32/). The neutral platform/clock.cpp puts the replaceable clocks
// of the tests around them; nothing outside platform/ includes this header.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

#include "platform/clock.h"

namespace platform::systemcalls {

// The system's clock, its local-time conversion, a monotonic millisecond
// count that never goes back, and a sleep.
std::time_t now();
LocalTime localTime(std::time_t t);
std::uint64_t monotonicMilliseconds();
void sleepMilliseconds(std::uint32_t ms);
// The processor seconds of the ended children waited for, or nothing.
std::optional<double> waitedChildrenProcessorSeconds();

}  // namespace platform::systemcalls

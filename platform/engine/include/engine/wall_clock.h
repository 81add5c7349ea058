// Calendar time for time stamps in reports and requests; tests can fix it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace engine {

class WallClock {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    static TimePoint Now();
    // Milliseconds since 1970-01-01 00:00 UTC, truncated.
    static std::int64_t UtcUnixMilliseconds();
    // Local date and time as 100-nanosecond ticks since midnight of 1 January of year 1.
    static std::int64_t LocalTicks();
    // Ticks between year 1 and 1970.
    static constexpr std::int64_t kUnixEpochTicks = 621355968000000000;

    // Replaces the system clock (none: back to it).
    static void SetSource(std::function<TimePoint()> source);
};

}  // namespace engine

// Calendar time from the system clock or a fixed source.
#include "engine/wall_clock.h"

#include <ctime>

namespace engine {
namespace {

// The static is built on the first call, so a caller needs no setup first. It starts empty, which
// Now reads as "use the system clock".
std::function<WallClock::TimePoint()>& Source() {
    static std::function<WallClock::TimePoint()> source;
    return source;
}

}  // namespace

WallClock::TimePoint WallClock::Now() {
    auto& source = Source();
    return source ? source() : std::chrono::system_clock::now();
}

std::int64_t WallClock::UtcUnixMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Now().time_since_epoch()).count();
}

// Counts in units of 100 ns. The zone offset is looked up for this very instant, so daylight
// saving is included: at UTC+2, tm_gmtoff is 7200 and adds 72,000,000,000 ticks.
std::int64_t WallClock::LocalTicks() {
    TimePoint now = Now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    auto ticks =
        std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(
            now.time_since_epoch())
            .count();
    return ticks + static_cast<std::int64_t>(local.tm_gmtoff) * 10000000 + kUnixEpochTicks;
}

// Passing an empty function brings the system clock back.
void WallClock::SetSource(std::function<TimePoint()> source) {
    Source() = std::move(source);
}

}  // namespace engine

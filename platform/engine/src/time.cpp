// Frame time state and the clocks.
#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "engine/time.h"
#include "time_state.h"

namespace engine {

// Holds one shared set of frame times and the clock that feeds it. ResetTime starts the state
// afresh, BeginFrameTime samples the clock once per call and advances it, and the Time getters
// read the result. While in_fixed is set, GameTime and DeltaTime report the fixed-step values
// instead of the frame's.
Clock::~Clock() = default;

double SteadyClock::Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace detail {

TimeState& GetTimeState() {
    static TimeState t;
    return t;
}

// A null clock selects SteadyClock, and steps that are not positive fall back to 0.02 and 1/3
// seconds.
void ResetTime(std::shared_ptr<Clock> clock, double fixed_delta, double max_delta) {
    TimeState& t = GetTimeState();
    t = TimeState{};
    t.clock = clock ? std::move(clock) : std::make_shared<SteadyClock>();
    // Both take the same reading, so the first frame measures only the time since this reset.
    t.start = t.last_sample = t.clock->Now();
    t.fixed_delta = fixed_delta > 0 ? fixed_delta : 0.02;
    t.max_delta = max_delta > 0 ? max_delta : 1.0 / 3.0;
}

void BeginFrameTime() {
    TimeState& t = GetTimeState();
    double now = t.clock ? t.clock->Now() : t.last_sample;
    // A clock that goes backwards gives a step of 0, so times never run back.
    double raw = std::max(0.0, now - t.last_sample);
    t.last_sample = now;
    t.unscaled_delta = raw;
    t.unscaled_time += raw;
    // The cap applies before the scale: raw 1.0 with max_delta 0.25 and scale 2 adds 0.5 to game
    // time, while unscaled_time gets the full 1.0.
    t.delta = std::min(raw, t.max_delta) * t.time_scale;
    t.game_time += t.delta;
    ++t.frame_count;
}

}  // namespace detail

using detail::GetTimeState;

double Time::GameTime() {
    const auto& t = GetTimeState();
    return t.in_fixed ? t.fixed_time : t.game_time;
}
double Time::DeltaTime() {
    const auto& t = GetTimeState();
    return t.in_fixed ? t.fixed_delta : t.delta;
}
double Time::UnscaledTime() {
    return GetTimeState().unscaled_time;
}
double Time::UnscaledDeltaTime() {
    return GetTimeState().unscaled_delta;
}
double Time::FixedTime() {
    return GetTimeState().fixed_time;
}
double Time::FixedDeltaTime() {
    return GetTimeState().fixed_delta;
}
void Time::SetFixedDeltaTime(double seconds) {
    // The negated test also refuses NaN, which `seconds <= 0` would let through.
    if (!(seconds > 0)) throw std::invalid_argument("fixed delta time must be positive");
    GetTimeState().fixed_delta = seconds;
}
double Time::TimeScale() {
    return GetTimeState().time_scale;
}
void Time::SetTimeScale(double scale) {
    // Zero is allowed and stops game time, while unscaled time goes on.
    if (!(scale >= 0)) throw std::invalid_argument("time scale must not be negative");
    GetTimeState().time_scale = scale;
}
double Time::MaximumDeltaTime() {
    return GetTimeState().max_delta;
}
void Time::SetMaximumDeltaTime(double seconds) {
    if (!(seconds > 0)) throw std::invalid_argument("maximum delta time must be positive");
    GetTimeState().max_delta = seconds;
}
int64_t Time::FrameCount() {
    return GetTimeState().frame_count;
}
double Time::RealTimeSinceStart() {
    auto& t = GetTimeState();
    // Reads the clock on each call, so it can move within a frame, unlike UnscaledTime.
    return t.clock ? t.clock->Now() - t.start : 0.0;
}
bool Time::InFixedStep() {
    return GetTimeState().in_fixed;
}

}  // namespace engine

// Periodic timers whose ticks run on pool threads, and the timer clock they follow: the steady
// clock, or a manual clock that tests move forward.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace engine {

namespace detail {
struct TimerEntry;
}

// Fires its tick every interval from Start until Stop, on a pool thread. Starting a running timer
// or stopping a stopped one changes nothing. A timer's ticks never overlap one another: a tick
// due while the previous one still runs is skipped. Start, Stop and SetInterval may be called
// from any thread, a tick of the timer included. An exception leaving a tick is logged.
class PeriodicTimer {
public:
    using Tick = std::function<void()>;

    PeriodicTimer(std::chrono::milliseconds interval, Tick tick);
    // Stops; waits for a running tick unless called from it.
    ~PeriodicTimer();
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    void Start();
    void Stop();
    bool Running() const;
    // Takes effect from now: a running timer next fires one new interval from now.
    void SetInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds Interval() const;

private:
    std::shared_ptr<detail::TimerEntry> entry_;
};

// The clock of every PeriodicTimer in the process.
class TimerClock {
public:
    // From now on ticks fire only inside Advance; running timers count their interval from now.
    static void UseManual();
    // Back to the steady clock (running timers count from now).
    static void UseReal();
    static bool IsManual();
    // Milliseconds on the timer clock (manual: since UseManual; real: the steady clock).
    static std::int64_t NowMs();
    // Manual clock: moves it forward, firing each tick that falls due, in time order, on a pool
    // thread, and waiting for each before the next. Call it from a thread that no tick waits on.
    static void Advance(std::chrono::milliseconds span);
};

}  // namespace engine

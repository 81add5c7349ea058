// Timer service: one scheduler thread for the steady clock, a small pool that runs the ticks,
// and the manual clock that tests advance.
#include "engine/periodic_timer.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "engine/log.h"

namespace engine {
namespace detail {

// Runs periodic callbacks on a shared pool, all under one service mutex. On the real clock a
// scheduler thread picks the entry due first, moves its due time on and queues a job. A pool
// thread runs the tick without the lock, then marks the entry idle and signals `changed`, which
// the scheduler, the destructor and Advance all wait on. On the manual clock the scheduler sleeps
// and Advance queues the ticks itself, waiting for each one.
struct TimerEntry {
    PeriodicTimer::Tick tick;
    std::chrono::milliseconds interval{0};
    bool running = false;
    bool busy = false;  // its tick is running
    // Lets the destructor tell that it was called from this timer's own tick; holds the empty id
    // when no tick runs.
    std::thread::id tick_thread;
    std::int64_t due = 0;  // timer-clock ms
};

}  // namespace detail

namespace {

using detail::TimerEntry;
using Clock = std::chrono::steady_clock;
// At most this many ticks run at once; further jobs wait in `work` in the order queued.
constexpr int kPoolThreads = 4;

// Process-wide timer state; created once and never destroyed, so that ticks still running at
// exit find it alive.
struct TimerService {
    std::mutex mutex;  // guards everything below and every entry's fields
    // Waiters with different conditions share this, so it is signalled with notify_all and each
    // waiter checks its own condition again.
    std::condition_variable changed;
    std::set<std::shared_ptr<TimerEntry>> entries;
    bool manual = false;
    std::int64_t manual_now = 0;
    bool scheduler_started = false;
    std::deque<std::function<void()>> work;
    std::condition_variable work_ready;
    int pool_started = 0;

    std::int64_t Now() const {
        if (manual) return manual_now;
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   Clock::now().time_since_epoch())
            .count();
    }

    // Caller holds the lock, so the threads start once. They are detached and block on the mutex
    // until the caller lets go.
    void EnsureThreads() {
        if (!scheduler_started) {
            scheduler_started = true;
            std::thread([this] { Schedule(); }).detach();
        }
        while (pool_started < kPoolThreads) {
            ++pool_started;
            std::thread([this] { Work(); }).detach();
        }
    }

    void Submit(std::function<void()> job) {
        work.push_back(std::move(job));
        work_ready.notify_one();
    }

    void Work() {
        std::unique_lock lock(mutex);
        while (true) {
            work_ready.wait(lock, [&] { return !work.empty(); });
            auto job = std::move(work.front());
            work.pop_front();
            // The job locks the same mutex, which is not recursive, so keeping it here would
            // deadlock.
            lock.unlock();
            job();
            lock.lock();
        }
    }

    // A job that runs the entry's tick and marks it idle after. Caller holds the lock.
    std::function<void()> TickJob(const std::shared_ptr<TimerEntry>& e,
                                  std::shared_ptr<bool> done = nullptr) {
        // Set when queued, not when started, so a job still waiting for a pool thread also counts
        // as busy and is not queued twice.
        e->busy = true;
        return [this, e, done] {
            PeriodicTimer::Tick tick;
            {
                std::lock_guard lock(mutex);
                e->tick_thread = std::this_thread::get_id();
                // Running a copy without the lock lets the tick call Stop or SetInterval, or even
                // destroy its own timer, which clears entry->tick.
                tick = e->tick;
            }
            try {
                if (tick) tick();
            } catch (const std::exception& ex) {
                Log::Exception(ex);
            }
            std::lock_guard lock(mutex);
            e->busy = false;
            e->tick_thread = {};
            // Marks this particular run as finished; `busy` alone could already be true again for
            // a later one.
            if (done) *done = true;
            changed.notify_all();
        };
    }

    // Caller holds the lock. Stopped entries are passed over, and the result is null when no timer
    // is running.
    std::shared_ptr<TimerEntry> Earliest(bool skip_busy) {
        std::shared_ptr<TimerEntry> best;
        for (const auto& e : entries) {
            if (!e->running || (skip_busy && e->busy)) continue;
            if (!best || e->due < best->due) best = e;
        }
        return best;
    }

    void Schedule() {
        std::unique_lock lock(mutex);
        while (true) {
            if (manual) {
                changed.wait(lock);
                continue;
            }
            auto next = Earliest(false);
            if (!next) {
                changed.wait(lock);
                continue;
            }
            const auto now = Now();
            if (next->due > now) {
                // The wait ends early when a timer is started, stopped or changed, and the loop
                // then picks the earliest again.
                changed.wait_for(lock, std::chrono::milliseconds(next->due - now));
                continue;
            }
            // Slight lateness causes no drift: due 1000, interval 100, now 1003 gives 1100. After
            // a long delay the missed ticks are dropped: at 1350 the next is 1351, not 1100, 1200
            // and 1300 in a burst.
            next->due = std::max(next->due + next->interval.count(), now + 1);
            // If the previous tick is still going, this one is skipped.
            if (!next->busy) Submit(TickJob(next));
        }
    }

    // Due times from one clock mean nothing on the other, so each timer starts a full interval
    // afresh. Caller holds the lock.
    void Restart() {
        const auto now = Now();
        for (const auto& e : entries) e->due = now + e->interval.count();
        changed.notify_all();
    }
};

TimerService& Service() {
    static auto* service = new TimerService;
    return *service;
}

}  // namespace

PeriodicTimer::PeriodicTimer(std::chrono::milliseconds interval, Tick tick)
    : entry_(std::make_shared<TimerEntry>()) {
    entry_->tick = std::move(tick);
    // At least 1 ms; with 0 the due time would never move past the target in Advance and its loop
    // would not end.
    entry_->interval = std::max(interval, std::chrono::milliseconds(1));
    TimerService& s = Service();
    std::lock_guard lock(s.mutex);
    s.EnsureThreads();
    s.entries.insert(entry_);
}

// Waits for a queued or running tick, so the owner may free what the tick uses once this returns.
PeriodicTimer::~PeriodicTimer() {
    TimerService& s = Service();
    std::unique_lock lock(s.mutex);
    entry_->running = false;
    s.entries.erase(entry_);
    // Inside its own tick, waiting for that tick to end would never finish.
    if (entry_->tick_thread != std::this_thread::get_id()) {
        s.changed.wait(lock, [&] { return !entry_->busy; });
    }
    entry_->tick = nullptr;
}

// The first tick comes one interval later, not at once. Calling it on a running timer does not
// shift the due time.
void PeriodicTimer::Start() {
    TimerService& s = Service();
    std::lock_guard lock(s.mutex);
    if (entry_->running) return;
    entry_->running = true;
    entry_->due = s.Now() + entry_->interval.count();
    s.changed.notify_all();
}

// Does not wait: a tick already queued or running still completes.
void PeriodicTimer::Stop() {
    TimerService& s = Service();
    std::lock_guard lock(s.mutex);
    entry_->running = false;
    s.changed.notify_all();
}

bool PeriodicTimer::Running() const {
    TimerService& s = Service();
    std::lock_guard lock(s.mutex);
    return entry_->running;
}

void PeriodicTimer::SetInterval(std::chrono::milliseconds interval) {
    TimerService& s = Service();
    std::lock_guard lock(s.mutex);
    entry_->interval = std::max(interval, std::chrono::milliseconds(1));
    // The new interval counts from now, dropping time already waited.
    entry_->due = s.Now() + entry_->interval.count();
    s.changed.notify_all();
}

std::chrono::milliseconds PeriodicTimer::Interval() const {
    TimerService& s = Service();
    std::lock_guard lock(s.mutex);
    return entry_->interval;
}

// Calling it again keeps the manual time reached so far but restarts the timers' intervals.
void TimerClock::UseManual() {
    TimerService& s = Service();
    std::lock_guard lock(s.mutex);
    if (!s.manual) {
        s.manual = true;
        s.manual_now = 0;
    }
    s.Restart();
}

void TimerClock::UseReal() {
    TimerService& s = Service();
    std::lock_guard lock(s.mutex);
    s.manual = false;
    s.Restart();
}

bool TimerClock::IsManual() {
    TimerService& s = Service();
    std::lock_guard lock(s.mutex);
    return s.manual;
}

std::int64_t TimerClock::NowMs() {
    TimerService& s = Service();
    std::lock_guard lock(s.mutex);
    return s.Now();
}

// Runs due ticks one at a time in time order. From 0, timers of 100 and 250 ms advanced by 300
// tick at 100, 200, 250 and 300. Does nothing on the real clock.
void TimerClock::Advance(std::chrono::milliseconds span) {
    TimerService& s = Service();
    std::unique_lock lock(s.mutex);
    if (!s.manual) return;
    const std::int64_t target = s.manual_now + span.count();
    while (true) {
        auto next = s.Earliest(false);
        if (!next || next->due > target) break;
        // The clock stops at each due time, so a tick that asks for NowMs sees its own moment; max
        // keeps it from going back.
        s.manual_now = std::max(s.manual_now, next->due);
        next->due += next->interval.count();
        // A tick queued under the real clock may still be running after the switch.
        s.changed.wait(lock, [&] { return !next->busy; });
        auto done = std::make_shared<bool>(false);
        s.Submit(s.TickJob(next, done));
        s.changed.wait(lock, [&] { return *done; });
    }
    s.manual_now = target;
}

}  // namespace engine

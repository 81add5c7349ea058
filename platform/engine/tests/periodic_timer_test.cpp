// Periodic timers: ticks on pool threads in time order on the manual clock, start and stop,
// interval changes, a throwing tick, and the steady clock.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/periodic_timer.h"

namespace {

using namespace std::chrono_literals;

// Checks periodic timers against a clock the test moves by hand, and in the last test against the
// steady clock. The fixture switches the shared clock to manual before a test body runs and back
// to real afterwards, so its timers are created and started under manual time. Each body then
// calls Advance and reads the results straight after it, relying on the due callbacks having
// finished by the time it returns.
class PeriodicTimerTest : public ::testing::Test {
protected:
    void SetUp() override { engine::TimerClock::UseManual(); }
    void TearDown() override { engine::TimerClock::UseReal(); }
};

TEST_F(PeriodicTimerTest, ManualClockFiresDueTicksInOrderOnPoolThreads) {
    std::mutex m;
    std::vector<std::pair<char, std::int64_t>> ticks;
    std::vector<std::thread::id> threads;
    const auto record = [&](char name) {
        // The name is captured by value because the parameter is gone once record returns; the
        // lock is needed because the callback runs on pool threads.
        return [&, name] {
            std::lock_guard lock(m);
            ticks.emplace_back(name, engine::TimerClock::NowMs());
            threads.push_back(std::this_thread::get_id());
        };
    };
    engine::PeriodicTimer a(100ms, record('a'));
    engine::PeriodicTimer b(260ms, record('b'));
    a.Start();
    b.Start();
    a.Start();  // already running: nothing changes
    engine::TimerClock::Advance(550ms);
    const std::vector<std::pair<char, std::int64_t>> expected = {
        {'a', 100}, {'a', 200}, {'b', 260}, {'a', 300}, {'a', 400}, {'a', 500}, {'b', 520}};
    EXPECT_EQ(ticks, expected);
    for (const auto& id : threads) EXPECT_NE(id, std::this_thread::get_id());

    ticks.clear();
    a.Stop();
    // From 550 the next tick is at 1550, the very end of the advance; the old interval would have
    // given 780.
    b.SetInterval(1000ms);  // next tick one new interval from now (550)
    engine::TimerClock::Advance(1000ms);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(ticks[0], std::make_pair('b', std::int64_t{1550}));
    EXPECT_FALSE(a.Running());
    EXPECT_TRUE(b.Running());
}

TEST_F(PeriodicTimerTest, ATickMayStopItsTimerAndAThrowingTickDoesNotEndIt) {
    int stopping = 0;
    // Declared before the timer exists so that the callback can reach it by reference.
    std::unique_ptr<engine::PeriodicTimer> self;
    self = std::make_unique<engine::PeriodicTimer>(10ms, [&] {
        ++stopping;
        self->Stop();
    });
    self->Start();
    int thrown = 0;
    engine::PeriodicTimer throwing(10ms, [&] {
        ++thrown;
        throw std::runtime_error("tick failed");
    });
    throwing.Start();
    engine::TimerClock::Advance(50ms);
    EXPECT_EQ(stopping, 1);
    EXPECT_EQ(thrown, 5);
}

TEST(PeriodicTimerRealClock, TicksOnTheSteadyClock) {
    std::atomic<int> count{0};
    engine::PeriodicTimer timer(2ms, [&] { ++count; });
    timer.Start();
    // The deadline makes a stalled timer fail the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (count < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    timer.Stop();
    EXPECT_GE(count.load(), 3);
}

}  // namespace

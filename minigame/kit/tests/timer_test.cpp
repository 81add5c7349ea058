// Timer: firing order and due times on both clocks, repeats, cancelling, calendar targets, the
// reset, time scale 0, handles that outlive their item's use, and refused double posting.
#include <engine/log.h>
#include <engine/testing/engine_fixture.h>
#include <engine/time.h>
#include <engine/wall_clock.h>
#include <kit/kit_state.h>
#include <kit/object_pool.h>
#include <kit/timer.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace Drell::MiniGameBase {
namespace {

// Runs the engine in frames of 0.25 s and checks when Timer callbacks fire and what becomes of
// their items. A post puts a TimeItem in one of two heaps, for game time or real time. Updates
// fire what is due and give finished or cancelled items back to the pool, which handles report as
// recycled. The wall clock source and the pools outlast a test, so the fixture resets them.
class TimerTest : public ::testing::Test {
protected:
    TimerTest() : engine_(std::make_unique<engine::testing::EngineFixture>(0.25)) {}
    ~TimerTest() override {
        // The engine goes first, before the clock source and kit state are reset. Holding it by
        // pointer allows this; a plain member would be destroyed after this body.
        engine_.reset();
        engine::WallClock::SetSource(nullptr);
        ResetKitState();
    }
    Timer& T() { return *Timer::Instance(); }
    void Frames(int n) { engine::Engine::RunFrames(n); }

    std::unique_ptr<engine::testing::EngineFixture> engine_;
};

TEST_F(TimerTest, ItemsDueAtTheReadingWaitOneMoreUpdate) {
    Frames(1);
    int fired = 0;
    // 0.25 is exact in binary, so after one frame the reading equals the due time exactly. Only a
    // later reading fires an item, so both wait for the second frame.
    T().Post2Scale([&] { ++fired; }, 0.25f);
    T().Post2Scale([&] { ++fired; }, 0.25f);
    Frames(1);  // reading == due time
    EXPECT_EQ(fired, 0);
    Frames(1);
    EXPECT_EQ(fired, 2);
}

TEST_F(TimerTest, RepeatCounts) {
    struct Case {
        int32_t repeat;
        int fires;
    } cases[] = {{0, 1}, {1, 1}, {3, 3}, {-1, 10}};
    for (const auto& c : cases) {
        int fired = 0;
        T().Post2Scale([&] { ++fired; }, 0.0f, c.repeat);
        Frames(10);
        EXPECT_EQ(fired, c.fires) << "repeat " << c.repeat;
        // The -1 timer would go on and write to fired after the loop body has ended, so it must be
        // dropped here.
        T().ResetMgr();
    }
}

TEST_F(TimerTest, ZeroDelayForeverFiresOncePerUpdate) {
    int fired = 0;
    // A repeat with no delay is due at the current reading and so waits for the next update, which
    // keeps one update from looping forever.
    T().Post2Really([&] { ++fired; }, 0.0f, -1);
    for (int i = 1; i <= 4; ++i) {
        Frames(1);
        EXPECT_EQ(fired, i);
    }
}

TEST_F(TimerTest, CallbackCancellingItsItemGetsItRecycled) {
    // Declared first because the callback captures it by reference; it is assigned before a frame
    // can run the callback.
    TimeItemHandle handle;
    int fired = 0;
    handle = T().Post2Scale(
        [&] {
            ++fired;
            handle.Cancel();
        },
        0.0f, -1);
    int free_before = ObjectPool<TimeItem>::Count();
    Frames(3);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(handle.IsRecycled());
    EXPECT_FALSE(handle.isEnable());
    EXPECT_EQ(ObjectPool<TimeItem>::Count(), free_before + 1);
    EXPECT_EQ(T().ScaleTimeHeap().Count(), 0);
}

TEST_F(TimerTest, CalendarTargets) {
    auto now = engine::WallClock::Now();
    engine::WallClock::SetSource([now] { return now; });
    using std::chrono::milliseconds;
    {
        engine::LogCapture log;
        // The difference is cut to whole seconds toward zero: 2.9 gives 2, -0.5 gives 0 without a
        // warning, and -1.5 gives -1, which is warned about and becomes 0.
        auto ahead = T().Post2Really([] {}, now + milliseconds(2900));
        EXPECT_EQ(ahead.Get()->DelayTime(), 2.0f);
        auto half_past = T().Post2Really([] {}, now - milliseconds(500));
        EXPECT_EQ(half_past.Get()->DelayTime(), 0.0f);
        EXPECT_FALSE(log.Contains("Timer Set Pass Time..."));
        auto past = T().Post2Really([] {}, now - milliseconds(1500));
        EXPECT_EQ(past.Get()->DelayTime(), 0.0f);
        EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Timer Set Pass Time..."));
        Frames(1);
        EXPECT_TRUE(half_past.IsRecycled());
        EXPECT_TRUE(past.IsRecycled());
        EXPECT_FALSE(ahead.IsRecycled());
    }
}

TEST_F(TimerTest, ResetDropsPendingAndShrinksHeaps) {
    EXPECT_EQ(T().ScaleTimeHeap().ArrayLength(), Timer::kHeapSlots);
    int fired = 0;
    auto h = T().Post2Scale([&] { ++fired; }, 0.0f);
    T().ResetMgr();
    EXPECT_EQ(T().ScaleTimeHeap().ArrayLength(), 10);
    EXPECT_EQ(T().UnScaleTimeHeap().ArrayLength(), 10);
    EXPECT_EQ(h.Get(), nullptr);
    Frames(2);
    EXPECT_EQ(fired, 0);
    for (int i = 0; i < 10; ++i) T().Post2Scale([] {}, 5.0f);
    EXPECT_EQ(T().ScaleTimeHeap().ArrayLength(), 16);
}

TEST_F(TimerTest, TimeScaleZeroStallsOnlyGameTime) {
    int scaled = 0, real = 0;
    T().Post2Scale([&] { ++scaled; }, 0.5f);
    T().Post2Really([&] { ++real; }, 0.5f);
    engine::Time::SetTimeScale(0);
    Frames(8);
    EXPECT_EQ(scaled, 0);
    EXPECT_EQ(real, 1);
    engine::Time::SetTimeScale(1);
    Frames(4);
    EXPECT_EQ(scaled, 1);
}

TEST_F(TimerTest, StaleHandleCannotTouchTheTimerReusingItsItem) {
    int first = 0, second = 0;
    TimeItemHandle old = T().Post2Scale([&] { ++first; }, 0.0f);
    TimeItem* item = old.Get();
    Frames(1);
    EXPECT_EQ(first, 1);
    TimeItemHandle fresh = T().Post2Scale([&] { ++second; }, 0.0f);
    ASSERT_EQ(fresh.Get(), item);  // the pool handed the same item out again
    // The item's address is the same in both uses, so a handle must tell them apart by more than
    // the pointer.
    EXPECT_EQ(old.Get(), nullptr);
    EXPECT_TRUE(old.IsRecycled());
    EXPECT_FALSE(old.isEnable());
    old.Cancel();
    Frames(1);
    EXPECT_EQ(second, 1);
}

TEST_F(TimerTest, PostingAWaitingItemIsRefused) {
    TimeItem* item = TimeItem::Acquire([] {}, 1.0f, 1);
    T().Post2Scale(item);
    EXPECT_THROW(T().Post2Scale(item), KitError);
    EXPECT_THROW(T().Post2Really(item), KitError);
    EXPECT_THROW(T().Post2Scale(static_cast<TimeItem*>(nullptr)), KitError);
    EXPECT_EQ(T().ScaleTimeHeap().Count(), 1);
    // Recycling it while it waits cancels it; the timer gives it back when it reaches the top.
    item->Recycle();
    EXPECT_FALSE(item->isEnable());
    EXPECT_FALSE(item->IsRecycled());
    // One frame of 0.25 s is enough although the delay was 1 s: a cancelled item leaves without
    // waiting for its due time.
    Frames(1);
    EXPECT_TRUE(item->IsRecycled());
}

TEST_F(TimerTest, ThrowingCallbackEndsTheUpdateAndLosesNothing) {
    engine::LogCapture log;
    int later = 0;
    auto bad = T().Post2Scale([] { throw std::runtime_error("boom"); }, 0.0f, -1);
    T().Post2Scale([&] { ++later; }, 0.25f, -1);
    Frames(1);
    EXPECT_TRUE(log.Contains("boom"));
    EXPECT_TRUE(bad.IsRecycled());
    // The first frame only brought the second timer to its due time, so it fires in these two; the
    // exception ended the endless repeat of bad alone.
    Frames(2);
    EXPECT_GE(later, 1);
}

}  // namespace
}  // namespace Drell::MiniGameBase

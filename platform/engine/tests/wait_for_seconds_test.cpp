// WaitForSeconds kept as a value: the wait counts from its await, in game time; NaN is refused.
#include <engine/task.h>
#include <engine/time.h>
#include <engine/wait_for_seconds.h>

#include <cmath>
#include <stdexcept>

#include "recorder.h"

namespace enginetest {
namespace {

using namespace engine;

Task<void> AwaitKept(WaitForSeconds wait, double* resumed_at) {
    co_await wait;
    *resumed_at = Time::GameTime();
}

TEST_F(EngineTest, AKeptWaitForSecondsCountsFromItsAwaitInGameTime) {
    WaitForSeconds wait(0.5);
    Engine::RunFrames(60);  // a second passes before anyone awaits it
    const double started = Time::GameTime();
    double resumed_at = -1;
    StartTask(AwaitKept(wait, &resumed_at));
    Time::SetTimeScale(0);
    Engine::RunFrames(60);
    EXPECT_EQ(resumed_at, -1) << "game time stood still";
    Time::SetTimeScale(1);
    Engine::RunFrames(40);
    ASSERT_GE(resumed_at, started + 0.5);
    EXPECT_LT(resumed_at, started + 0.5 + 2.0 / 60);
}

TEST(WaitForSeconds, NotANumberIsRefused) {
    EXPECT_THROW(WaitForSeconds(std::nan("")), std::invalid_argument);
    EXPECT_EQ(WaitForSeconds(-1).Seconds(), -1);  // waits for the next task step
}

}  // namespace
}  // namespace enginetest

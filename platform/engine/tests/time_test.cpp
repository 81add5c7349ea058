// Frame time: fixed steps from scaled time, time scale, the delta cap and frame counting.
#include <engine/time.h>

#include "recorder.h"

namespace enginetest {
namespace {

using namespace engine;

// Checks the engine's clocks by running a known number of frames and comparing the totals.
// FixedCounter samples time from inside the fixed step, while the tests read Time between frames.
// Totals carry over within a test, so each later expectation builds on the frames before it.
class FixedCounter : public Component {
public:
    int fixed = 0;
    double fixed_delta_seen = 0;
    double last_game_time = -1;

protected:
    void FixedUpdate() override {
        ++fixed;
        // Inside a fixed step DeltaTime is expected to read the step length, 0.02, not the frame's
        // 1/60.
        fixed_delta_seen = Time::DeltaTime();
        last_game_time = Time::GameTime();
    }
};

TEST_F(EngineTest, FixedStepsFollowScaledTime) {
    auto c = SceneObject::Create("c")->AddComponent<FixedCounter>();
    Engine::RunFrames(60);  // one second in frames of 1/60 s; fixed step 0.02 s
    EXPECT_EQ(Time::FrameCount(), 60);
    EXPECT_NEAR(Time::GameTime(), 1.0, 1e-9);
    EXPECT_EQ(c->fixed, 50);
    EXPECT_DOUBLE_EQ(c->fixed_delta_seen, 0.02);
    EXPECT_NEAR(c->last_game_time, Time::FixedTime(), 1e-12);

    Time::SetTimeScale(0.5);
    // At half scale 60 frames add 0.5 s of game time, so 0.5 / 0.02 = 25 more steps bring 50 to
    // 75, while unscaled time gains a full second.
    Engine::RunFrames(60);
    EXPECT_NEAR(Time::GameTime(), 1.5, 1e-9);
    EXPECT_NEAR(Time::UnscaledTime(), 2.0, 1e-9);
    EXPECT_EQ(c->fixed, 75);
    EXPECT_NEAR(Time::DeltaTime(), 1.0 / 120, 1e-12);

    Time::SetTimeScale(0);
    Engine::RunFrames(10);
    EXPECT_EQ(c->fixed, 75);
    EXPECT_DOUBLE_EQ(Time::DeltaTime(), 0);
    EXPECT_THROW(Time::SetTimeScale(-1), std::invalid_argument);
}

TEST_F(EngineTest, LongStallIsCappedForGameTimeButNotForRealTime) {
    fx.Clock().Advance(10);
    Engine::RunFrame();
    // The manual 10 s and the frame's own 1/60 s add up.
    EXPECT_NEAR(Time::UnscaledDeltaTime(), 10 + 1.0 / 60, 1e-9);
    EXPECT_NEAR(Time::DeltaTime(), Time::MaximumDeltaTime(), 1e-12);
    EXPECT_NEAR(Time::RealTimeSinceStart(), 10 + 1.0 / 60, 1e-9);
}

TEST(EngineDriverTest, RunUntilStopsWhenTheConditionHoldsOrQuitIsRequested) {
    engine::testing::EngineFixture fx;
    EXPECT_TRUE(Engine::RunUntil([] { return Time::FrameCount() >= 5; }, 100));
    EXPECT_EQ(Time::FrameCount(), 5);
    EXPECT_FALSE(Engine::RunUntil([] { return false; }, 3));
    EXPECT_EQ(Time::FrameCount(), 8);
    Engine::RequestQuit();
    // With quit already requested no frame runs, so the count stays at 8.
    EXPECT_FALSE(Engine::RunUntil([] { return false; }, 100));
    EXPECT_EQ(Time::FrameCount(), 8);
}

}  // namespace
}  // namespace enginetest

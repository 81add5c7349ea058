// The frame-rate manager on the manual clock: one measurement per second of game time, the
// history bound, the averages and their publication, storing at quit, time scale 0, the target
// frame rate, the on-screen label and what the Lua-host copy leaves out.
#include <engine/application.h>
#include <engine/preferences.h>
#include <ui/gui.h>

#include "framework_fixture.h"

namespace tamskg_test {
namespace {

using namespace CasualGame::TamskGShared;
using AloneFps = FpsMgrT<StandAloneCopy>;
using LuaFps = FpsMgrT<LuaHostCopy>;
using AloneGame = TamskGameT<StandAloneCopy>;

// The engine with a chosen frame step; the manager is created on an inactive object first so
// that editor values can be set before it wakes.
class FpsMgr : public ::testing::Test {
protected:
    // Each frame advances game time by this fixed step, so the tests can count seconds in frames.
    // It must run before NewMgr, which needs a running engine.
    void Start(double frame_step) {
        engine_ = std::make_unique<engine::testing::EngineFixture>(frame_step);
    }
    template <class M>
    M* NewMgr(int32_t tar_fps = 0, bool show = false) {
        engine::ObjectHandle object = engine::SceneObject::Create("fps");
        object->SetActive(false);
        M* mgr = object->template AddComponent<M>().Get();
        mgr->tarFps = tar_fps;
        mgr->showFps = show;
        // Activation wakes the manager, so the fields have to be set before this line to count at
        // start-up.
        object->SetActive(true);
        return mgr;
    }
    std::unique_ptr<engine::testing::EngineFixture> engine_;
};

TEST_F(FpsMgr, SixtyFramesOverOnePointZeroOneSecondsGiveFiftyNine) {
    // After 59 frames, 59 * 1.01 / 60 = 0.993 s have passed, so there is no measurement yet. The
    // 60th frame reaches 1.01 s, and 60 / 1.01 = 59.4 is cut to 59, while frameDelta holds the 60
    // frames counted.
    Start(1.01 / 60);
    auto* mgr = NewMgr<AloneFps>();
    engine::Engine::RunFrames(59);
    EXPECT_EQ(mgr->fps, 0);
    engine::Engine::RunFrame();
    EXPECT_EQ(mgr->fps, 59);
    EXPECT_FLOAT_EQ(mgr->frameDelta, 60);
    EXPECT_EQ(mgr->fpsList->size(), 1u);
}

TEST_F(FpsMgr, AveragesHistoryBoundAndPublication) {
    Start(0.25);  // four frames per second of game time
    // The root and its bus exist before the manager starts, so that the averages have a bus to go
    // out on.
    engine::ObjectHandle root = engine::SceneObject::Create("Root");
    root->AddComponent<AloneGame>()->SetAsInstance();
    auto* bus = AloneGame::AddMgr<DelegateMgrT<StandAloneCopy>>();
    auto* listener = root->AddComponent<Listener<StandAloneCopy>>().Get();
    std::vector<int> published;
    bus->Sub<int>(*listener, [&](int v) { published.push_back(v); });

    auto* mgr = NewMgr<AloneFps>();
    engine::Engine::RunFrames(4 * 5);
    // Twenty frames of 0.25 s make five measurements. That is still too few for an average over
    // five, so the second argument comes back as the fallback.
    EXPECT_EQ(mgr->lastFps(5, -1), -1);  // five entries
    EXPECT_TRUE(published.empty());
    engine::Engine::RunFrames(4);
    EXPECT_EQ(mgr->lastFps(5, -1), 4);
    EXPECT_EQ(published, std::vector<int>{4});  // after the sixth measurement
    engine::Engine::RunFrames(4 * 24);
    EXPECT_EQ(mgr->fpsList->size(), 30u);
    // Thirty entries are not enough for the overall average either. The one-second run that
    // follows adds the 31st, and the value changes from -1 to 4.
    EXPECT_EQ(mgr->averageFpsSinceStart(), -1);
    engine::Engine::RunFrames(4);
    EXPECT_EQ(mgr->averageFpsSinceStart(), 4);
    // After 31 measurements there are five publications, which fits one at every sixth: 6, 12, 18,
    // 24 and 30.
    EXPECT_EQ(published.size(), 5u);

    // Runs on from 31 to 700 seconds in total, by which time the list must have stopped growing at
    // the limit.
    engine::Engine::RunFrames(4 * (700 - 31));
    EXPECT_EQ(mgr->fpsList->size(), kFpsHistoryLimit);
}

TEST_F(FpsMgr, StoresTheAverageAtQuitOnlyAfterThirtySeconds) {
    struct Case {
        int seconds;
        int stored;  // -1: nothing stored
    };
    for (const Case& c : {Case{20, -1}, Case{120, 4}}) {
        Start(0.25);
        // Removes any value stored earlier, so that -1 reliably means this run stored nothing.
        engine::Preferences::DeleteAll();
        auto* mgr = NewMgr<AloneFps>();
        engine::Engine::RunFrames(4 * c.seconds);
        EXPECT_EQ(mgr->fpsList->size(), static_cast<size_t>(c.seconds));
        // The restart makes the running engine quit, which is when the average is stored, so the
        // preference is read only afterwards.
        engine_->Restart();
        EXPECT_EQ(engine::Preferences::GetInt(kFpsPreferencesKey, -1), c.stored)
            << c.seconds << " s";
        // The old engine is destroyed before the next Start. Otherwise the assignment there would
        // build the new engine while the old one still existed.
        engine_.reset();
    }
}

TEST_F(FpsMgr, TimeScaleZeroStopsTheMeasurement) {
    Start(0.25);
    auto* mgr = NewMgr<AloneFps>();
    engine::Engine::RunFrames(8);
    ASSERT_EQ(mgr->fps, 4);
    // Frames go on but game time stands still. The eight frames before gave two measurements, and
    // the twenty after it must add none.
    engine::Time::SetTimeScale(0);
    engine::Engine::RunFrames(20);
    EXPECT_EQ(mgr->fps, 4);
    EXPECT_EQ(mgr->fpsList->size(), 2u);
}

TEST_F(FpsMgr, TargetFrameRateAndLabel) {
    Start(0.25);
    // Sets a known starting value, so that the targets 0 and 29 can be seen to leave it alone,
    // while 60 is applied.
    engine::Application::SetTargetFrameRate(-1);
    NewMgr<AloneFps>(0);
    EXPECT_EQ(engine::Application::TargetFrameRate(), -1);
    NewMgr<AloneFps>(29);
    EXPECT_EQ(engine::Application::TargetFrameRate(), -1);
    auto* shown = NewMgr<AloneFps>(60, true);
    EXPECT_EQ(engine::Application::TargetFrameRate(), 60);
    // Five frames are 1.25 s, enough for one measurement of 4, which the label then shows.
    engine::Engine::RunFrames(5);
    // Without this flag the test would pass silently if no drawn text matched.
    bool drawn = false;
    for (const auto& d : ui::Gui::Draws())
        if (d.text == "FPS: 4") {
            drawn = true;
            // The label is placed by fractions of a 1080 by 1920 screen: x is 864, the width 54
            // and the height 96.
            EXPECT_FLOAT_EQ(d.position.x, 1080 * 0.8f);
            EXPECT_FLOAT_EQ(d.position.width, 1080 * 0.05f);
            EXPECT_FLOAT_EQ(d.position.height, 1920 * 0.05f);
        }
    EXPECT_TRUE(drawn);
    EXPECT_EQ(shown->labelStyle.fontSize, 48);
}

TEST_F(FpsMgr, LuaHostCopyMeasuresOnlyWhenStarted) {
    Start(0.25);
    auto* mgr = NewMgr<LuaFps>(60);
    engine::Engine::RunFrames(10);
    EXPECT_EQ(mgr->fps, 0);
    // The list is not even created before the routine starts, and the average must answer -1
    // without it.
    EXPECT_FALSE(mgr->fpsList.has_value());
    EXPECT_EQ(mgr->averageFpsSinceStart(), -1);
    EXPECT_NE(engine::Application::TargetFrameRate(), 60);

    std::vector<int> published;
    mgr->onLastFps = [&](int v) { published.push_back(v); };
    // This copy's counter has to be started by hand. 24 frames are six seconds, so exactly one
    // average arrives, through the onLastFps callback set just before.
    mgr->StartRoutine(mgr->UpdateCounter());
    engine::Engine::RunFrames(24);
    EXPECT_EQ(published, std::vector<int>{4});
}

}  // namespace
}  // namespace tamskg_test

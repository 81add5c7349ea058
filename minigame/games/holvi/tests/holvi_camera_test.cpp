// Camera manager: cameras handed to the root, poses and snapping, field of view by screen shape,
// the shake of the rig and the frame-rate hysteresis of bloom and occlusion.
#include <gtest/gtest.h>

#include "engine/application.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "engine/time.h"
#include "engine/transform.h"
#include "holvi/camera_mgr.h"

namespace {

using CasualGame::Holvi::CameraMgr;
using engine::Vector3;
namespace TamskG = CasualGame::Holvi::TamskG;

void RunFor(double seconds) {
    // The small margin in the loop keeps rounding in the summed frame times from adding a frame:
    // at 0.02 s a frame, 0.2 s is meant to be ten frames.
    const double end = engine::Time::GameTime() + seconds;
    while (engine::Time::GameTime() < end - 1e-6) engine::Engine::RunFrame();
}

class HolviCamera : public ::testing::Test {
protected:
    HolviCamera() {
        engine::Application::SetScreenSize(1080, 1920);
        auto rootObject = engine::SceneObject::Create("Root");
        game = rootObject->AddComponent<TamskG::TamskGame>().Get();
        game->SetAsInstance();
        bus = TamskG::TamskGame::AddMgr<TamskG::DelegateMgr>();

        rig = engine::SceneObject::Create("rig");
        auto camObject = engine::SceneObject::Create("Main Camera");
        camObject->SetParent(rig);
        main = camObject->AddComponent<render::Camera>();
        // Set before the manager wakes, since it takes this value over as its initial field of
        // view.
        main->fieldOfView = 40;
        bloom = camObject->AddComponent<CasualGame::Holvi::FastBloom>();
        ssao = camObject->AddComponent<CasualGame::Holvi::FastSSAO>();
        ui = engine::SceneObject::Create("UI Camera")->AddComponent<render::Camera>();

        auto mgrObject = engine::SceneObject::Create("CameraMgr");
        // The object stays inactive until both cameras are assigned. Activating it does the
        // handover at once, which is why the first test can check it without running a frame.
        mgrObject->SetActive(false);
        mgr = mgrObject->AddComponent<CameraMgr>();
        mgr->mainCam = main;
        mgr->uiCam = ui;
        mgrObject->SetActive(true);
    }
    // The screen size is set through a static call and would otherwise carry over from the
    // field-of-view cases into later tests.
    ~HolviCamera() override { engine::Application::SetScreenSize(1080, 1920); }

    // Declared first, so the engine exists before the constructor body creates objects and goes
    // away only after the handles below.
    engine::testing::EngineFixture fixture{0.02};
    TamskG::TamskGame* game = nullptr;
    TamskG::DelegateMgr* bus = nullptr;
    engine::ObjectHandle rig;
    engine::Handle<render::Camera> main, ui;
    engine::Handle<CasualGame::Holvi::FastBloom> bloom;
    engine::Handle<CasualGame::Holvi::FastSSAO> ssao;
    engine::Handle<CameraMgr> mgr;
};

TEST_F(HolviCamera, CreationHandsOverCamerasAndEffects) {
    EXPECT_EQ(game->mainCam(), main.Get());
    EXPECT_EQ(game->uiCam(), ui.Get());
    // The setup never assigns the effects to the manager; it has to find them itself, and they sit
    // on the main camera's object.
    EXPECT_EQ(mgr->fastBloom, bloom);
    EXPECT_EQ(mgr->fastSsao, ssao);
    EXPECT_FLOAT_EQ(mgr->initFieldOfView, 40);
}

TEST_F(HolviCamera, FrameRateHysteresisThroughTheBus) {
    TamskG::TamskGame::SetInited();
    engine::LogCapture log;
    // Both effects start on. 44 drops only the occlusion and 39 the bloom too; 45 lies in both
    // dead bands and changes nothing. 51 brings the bloom back, 55 is not yet above the
    // occlusion's limit, and 56 is.
    struct Step {
        int fps;
        bool bloomOn, ssaoOn;
    };
    // Bloom: off below 40, on above 50. Occlusion: off below 45, on above 55.
    for (Step s : {Step{50, true, true}, Step{44, true, false}, Step{39, false, false},
                   Step{45, false, false}, Step{51, true, false}, Step{55, true, false},
                   Step{56, true, true}}) {
        // No frame runs between firing and checking, so the manager has to switch the effects
        // inside the call.
        bus->Fire<int>(s.fps);
        EXPECT_EQ(bloom->Enabled(), s.bloomOn) << s.fps;
        EXPECT_EQ(ssao->Enabled(), s.ssaoOn) << s.fps;
    }
    EXPECT_TRUE(log.Contains("fastBloom off"));
    EXPECT_TRUE(log.Contains("fastBloom on"));
    EXPECT_TRUE(log.Contains("fast ssao off"));
    EXPECT_TRUE(log.Contains("fast ssao on"));
}

TEST_F(HolviCamera, PosesWaitTheirDurationAndTheLastMoveWins) {
    bool done = false;
    // The coroutine reads its captures through the lambda object, so the lambda is kept in a named
    // variable that outlives the routine. A temporary would be gone at the first resume.
    auto move = [&]() -> engine::Task<void> {
        co_await mgr->TranToEnd({2, 0, 3}, 0.5f);
        done = true;
    };
    mgr->StartRoutine(move());
    // 0.2 s is short of the 0.5 s move, while the 0.6 s reached below is past it.
    RunFor(0.2);
    EXPECT_FALSE(done);
    RunFor(0.4);
    EXPECT_TRUE(done);
    auto& cam = main->GetTransform();
    // This pose is 10 above the target point and looks straight down.
    EXPECT_TRUE(engine::Approximately(cam.LocalPosition(), Vector3{2, 10, 3}, 1e-3f));
    EXPECT_TRUE(
        engine::Approximately(cam.LocalRotation(), engine::Quaternion::Euler(90, 0, 0), 1e-5f));

    // A one-second move is cut off after 0.2 s by a shorter one. The 1.2 s wait lasts beyond the
    // end of both, so a first move that still wrote to the camera would show up in the final
    // position. The start pose is 3.5 above its target: 5 becomes 8.5.
    mgr->StartRoutine(mgr->TranToLevel({0, 0, 0}, 1));
    RunFor(0.2);
    mgr->StartRoutine(mgr->TranToStart({1, 5, 1}, 0.3f));
    RunFor(1.2);
    EXPECT_TRUE(engine::Approximately(cam.LocalPosition(), Vector3{1, 8.5f, 1}, 1e-3f));
    EXPECT_TRUE(engine::Approximately(mgr->targetPos, Vector3{1, 8.5f, 1}));
}

TEST_F(HolviCamera, TranToLevel2SnapsOnBigHeightChangesAndAdaptsFieldOfView) {
    // The poses are at 12, -12 and 5, and only the first two are far enough from the manager to
    // snap. The last case begins with the camera at -12, 17 away, and still glides, so the
    // camera's own height does not decide.
    struct Case {
        float targetY;
        bool snaps;
    };
    // The manager sits at height 0; the pose is 10 above the target.
    for (Case c : {Case{2, true}, Case{-22, true}, Case{-5, false}}) {
        SCOPED_TRACE(c.targetY);
        mgr->TranToLevel2({0, c.targetY, 0}, 1);
        engine::Engine::RunFrame();
        float y = main->GetTransform().LocalPosition().y;
        if (c.snaps)
            EXPECT_NEAR(y, c.targetY + 10, 1e-3f);
        else
            EXPECT_GT(std::fabs(y - (c.targetY + 10)), 0.5f);
        // Lets the one-second move end, so the next case starts from a resting camera.
        RunFor(1.1);
        EXPECT_NEAR(main->GetTransform().LocalPosition().y, c.targetY + 10, 1e-3f);
    }

    // 9:16 portrait: k = 1. 9:19.5: k is about 0.82.
    for (auto [w, h] : {std::pair{1080, 1920}, std::pair{900, 1950}}) {
        engine::Application::SetScreenSize(w, h);
        // Dividing by k widens the view on narrow screens: 900 by 1950 gives about 0.82, so 30
        // becomes about 36.6 and 40 about 48.8.
        const float k = (float(w) / float(h)) / 0.5625f;
        mgr->TranToLevel2({0, 0, 0}, 0.5f);
        // Checked before a frame has run: the call itself sets the narrower starting view, and the
        // move then opens it to the full one.
        EXPECT_NEAR(main->fieldOfView, 30 / k, 1e-3f);
        EXPECT_NEAR(ui->fieldOfView, 30 / k, 1e-3f);
        RunFor(1.1);
        EXPECT_NEAR(main->fieldOfView, 40 / k, 1e-3f);
        EXPECT_NEAR(ui->fieldOfView, 40 / k, 1e-3f);
    }
}

TEST_F(HolviCamera, ShakeMovesTheRigWithinItsAmplitudeAndLeavesTheLastOffset) {
    engine::Random::InitState(7);
    rig->GetTransform().SetLocalPosition({1, 2, 3});
    mgr->Shake(0.15f, 0.1f, 1);
    int moved = 0;
    Vector3 last = rig->GetTransform().LocalPosition();
    for (int i = 0; i < 20; ++i) {
        engine::Engine::RunFrame();
        Vector3 p = rig->GetTransform().LocalPosition();
        // Measured from the resting place rather than from the previous frame, so offsets that
        // added up from frame to frame would break the bound.
        EXPECT_LE((p - Vector3{1, 2, 3}).Magnitude(), 0.1f + 1e-5f);
        if (!(p == last)) ++moved;
        last = p;
    }
    // About 0.15 s of 0.02 s frames, then the rig stays where the last frame put it.
    EXPECT_GE(moved, 7);
    // 0.15 s at 0.02 s a frame is 7.5 frames; the range leaves room for how the first and last
    // frame are counted.
    EXPECT_LE(moved, 9);
    EXPECT_FALSE(last == (Vector3{1, 2, 3}));
}

}  // namespace

// Game flow: the phases without input and their frame counts, bus events and keys in order, the
// way back's one-second floor, replays (also of a changed level index), a level that cannot be
// built, the engine settings restored on destroy, the sky and the UI; then whole games on Bullet:
// a straight shot wins, a two-part level moves on, weak shots at a shielded hole fail, a death wall
// costs a life and the ball never climbs without a ramp.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "engine/time.h"
#include "engine/transform.h"
#include "holvi/camera_mgr.h"
#include "holvi/holvi_input_mgr.h"
#include "holvi/holvi_level_ball.h"
#include "holvi/holvi_level_wall.h"
#include "holvi/holvi_play_types.h"
#include "holvi/input_mgr.h"
#include "holvi/progress_mgr.h"
#include "holvi/testing/level_fixture.h"
#include "holvi/ui_mgr.h"
#include "holvi_test_game.h"
#include "input/testing/input_driver.h"
#include "physics3d/physics.h"
#include "render/material.h"
#include "render/settings.h"
#include "render/shader.h"
#include "tamskg/mono_func.h"

namespace {

namespace TamskG = CasualGame::Holvi::TamskG;
namespace testing_ = CasualGame::Holvi::testing;
using CasualGame::Holvi::CameraMgr;
using CasualGame::Holvi::HolviLevel_Ball;
using CasualGame::Holvi::ProgressMgr;
using engine::Vector3;
using holvi_testing::RunFor;
using holvi_testing::TestGame;

// Records bus events under known keys, in firing order.
class BusRecorder : public TamskG::TamskMono {
public:
    std::vector<std::string> seen;
    void Listen(TamskG::DelegateMgr& bus, const std::string& key, TamskG::EventTarget target) {
        // A deque does not move its elements when it grows at the end, so the views held by the
        // bus stay valid. In a vector, growth would move short strings, whose text lies inside the
        // string object.
        keys.push_back(key);  // the bus keeps a view of the key text
        // The callback carries its own copy of the key, because the parameter is gone by the time
        // an event fires.
        bus.SubAcion(
            *this, [this, k = key] { seen.push_back(k); }, keys.back(), target);
    }

private:
    std::deque<std::string> keys;
};

// Events fired with the progress manager as their target. The recorder hears only the keys in this
// list and the next, so a new event stays out of the expected sequences until it is added.
const std::vector<std::string> kManagerEvents = {"SePhy2DCollisionMask",
                                                 "LoadLevel",
                                                 "GenLevel",
                                                 "InitLevel",
                                                 "OnGameLoaded",
                                                 "BeginRun",
                                                 "NWin",
                                                 "NFail",
                                                 "ResetLua",
                                                 "OnDestroy"};
// Keys of the state machine's transitions, written as from, to and trigger, and listened to
// without a target. The spelling has to match exactly, as a wrong key would simply never be
// recorded.
const std::vector<std::string> kKeys = {
    "enter->setConfig t:tLoaded",      "setConfig->gamePre t:tConfigSet",
    "gamePre->transition t:tBeginRun", "transition->running t:tRunTranEnd",
    "running->fail t:tFailRun",        "running->win t:tWinRun",
    "running->transition t:tEndRun",   "running->transition t:tReset",
    "fail->transition t:tReset",       "transition->gamePre t:tPreTranEnd"};

using Levels = std::vector<std::vector<int32_t>>;

struct Flow {
    // First member, so the engine is up before the world and the managers are made and is torn
    // down after them. Physics and frames both step by 0.02 s.
    engine::testing::EngineFixture fixture{
        0.02, [](engine::EngineOptions& o) { o.fixed_delta_time = 0.02; }};
    testing_::LevelWorld world;
    TestGame* services = nullptr;
    std::unique_ptr<TestGame> servicesOwned;
    ProgressMgr* progress = nullptr;
    CameraMgr* camera = nullptr;
    CasualGame::Holvi::UI::UIMgr* ui = nullptr;
    engine::Handle<BusRecorder> recorder;
    std::vector<std::string> hostCalls;

    // Builds a whole game around generated parts, with the progress manager last and still
    // inactive. Pass start as false to change part templates or manager fields before the first
    // level is built, then call Start.
    explicit Flow(const std::vector<std::vector<int32_t>>& levels,
                  const std::map<int32_t, testing_::PartSpec>& parts = {{1, {}}},
                  int levelIndex = 0, bool start = true) {
        engine::Random::InitState(7);
        // A square of 1000 makes the numbers in Shoot easy to follow: the centre is (500, 500),
        // and 0.04 screen units are 40 pixels.
        engine::Application::SetScreenSize(1000, 1000);
        CasualGame::Holvi::RegisterHolviPlayTypes();
        world = testing_::MakeLevelWorld(levels, parts);
        world.game->levelIndex = levelIndex;
        // The host callbacks go into their own list, apart from the bus events, so each order can
        // be checked by itself.
        world.game->onWin = [this] { hostCalls.push_back("onWin"); };
        world.game->onFail = [this] { hostCalls.push_back("onFail"); };
        world.game->onLuaStatePlaying = [this] { hostCalls.push_back("playing"); };
        servicesOwned = std::make_unique<TestGame>(true);
        services = servicesOwned.get();

        auto rig = engine::SceneObject::Create("rig");
        auto camObject = engine::SceneObject::Create("Main Camera");
        camObject->SetParent(rig);
        auto main = camObject->AddComponent<render::Camera>();
        auto camMgrObject = engine::SceneObject::Create("CameraMgr");
        // Kept inactive until the camera is assigned, since the manager uses it on activation.
        camMgrObject->SetActive(false);
        camera = camMgrObject->AddComponent<CameraMgr>().Get();
        camera->mainCam = main;
        camMgrObject->SetActive(true);

        TamskG::TamskGame::AddMgr<CasualGame::Holvi::HolviInputMgr>();
        ui = TamskG::TamskGame::AddMgr<CasualGame::Holvi::UI::UIMgr>();

        recorder = engine::SceneObject::Create("recorder")->AddComponent<BusRecorder>();
        auto progressObject = engine::SceneObject::Create("ProgressMgr");
        // The inactive manager can already serve as an event target, so the recorder is subscribed
        // before the first event. Activated earlier, the manager could fire its opening events
        // unheard.
        progressObject->SetActive(false);
        progress = progressObject->AddComponent<ProgressMgr>().Get();
        for (const auto& key : kManagerEvents)
            recorder->Listen(*services->bus, key, TamskG::EventTarget(progress));
        for (const auto& key : kKeys) recorder->Listen(*services->bus, key, {});
        if (start) Start();
    }
    // The frame between activation and Open lets the state machine reach "enter", where it waits
    // for the gate.
    void Start() {
        progress->Owner().SetActive(true);
        TamskG::TamskGame::AddMgr(progress);
        engine::Engine::RunFrame();
        services->Open();
    }
    ~Flow() { engine::Application::SetScreenSize(1080, 1920); }

    // The machine has no state until it has started, which reads as "none" here.
    std::string State() const { return progress->state().value_or("none"); }
    // Frames run until the state is s (at most limit).
    int FramesUntil(const std::string& s, int limit = 1000) {
        // The state is tested before each frame, so the result is 0 when it already holds.
        // Reaching the limit is not a failure in itself: callers check the state or the count. A
        // state that is entered and left within one frame is never seen here.
        int n = 0;
        while (State() != s && n < limit) {
            engine::Engine::RunFrame();
            ++n;
        }
        return n;
    }
    // Null while no level is built. The ball belongs to the current level, so fetch it again after
    // a replay.
    HolviLevel_Ball* Ball() const {
        auto level = world.levels->curLevel;
        return level ? level->ball.Get() : nullptr;
    }
    // Releases a drag from the screen centre by (dx, dy) screen units through the pointer hub.
    void Shoot(float dx, float dy) {
        // Press and release arrive in the same frame with no drag between them, so only the two
        // positions matter: (0, -0.04) releases at (500, 460).
        auto* hub = TamskG::TamskGame::GetMgr<CasualGame::Holvi::HolviInputMgr>();
        ui::PointerEventData e;
        e.position = {500, 500};
        hub->OnPointerDown(e);
        e.position = {500 + dx * 1000, 500 + dy * 1000};
        hub->OnPointerUp(e);
    }
};

TEST(HolviFlow, PhasesRunWithoutInputInTheirFrames) {
    Flow flow(Levels{{1}}, {{1, {}}}, 0, false);
    // Takes the steps of Start one by one, because the test has to see the "enter" state before
    // the gate opens.
    flow.progress->Owner().SetActive(true);
    engine::Engine::RunFrame();
    EXPECT_EQ(flow.State(), "enter");
    flow.services->Open();
    // One frame passes both "enter" and "setConfig"; the recorded keys below show the two
    // transitions.
    EXPECT_EQ(flow.FramesUntil("gamePre"), 1);
    // Refused, since isGamePreDone is still false, and not remembered either: the six frames of
    // preparation still follow.
    flow.progress->FireBeginRun();  // a tap before the level is prepared
    EXPECT_EQ(flow.State(), "gamePre");
    EXPECT_EQ(flow.FramesUntil("transition"), 6);
    EXPECT_TRUE(flow.progress->isGamePreDone);
    // The host's running flag goes up on entering "running", not with the begin of the transition.
    EXPECT_FALSE(flow.world.game->running);
    EXPECT_EQ(flow.FramesUntil("running"), 1);
    EXPECT_TRUE(flow.world.game->running);
    // A transition's key comes before the event of the phase it leads to: gamePre->transition is
    // recorded first and BeginRun after it.
    EXPECT_EQ(
        flow.recorder->seen,
        (std::vector<std::string>{"SePhy2DCollisionMask", "LoadLevel", "enter->setConfig t:tLoaded",
                                  "setConfig->gamePre t:tConfigSet", "GenLevel", "InitLevel",
                                  "OnGameLoaded", "gamePre->transition t:tBeginRun", "BeginRun",
                                  "transition->running t:tRunTranEnd"}));
    EXPECT_EQ(flow.hostCalls, std::vector<std::string>{"playing"});
}

TEST(HolviFlow, WayBackWaitsForOneSecondOfRun) {
    Flow flow(Levels{{1}});
    flow.FramesUntil("running");
    RunFor(0.3);
    // Drops the events of the first start, so the expected list below begins with the failure.
    flow.recorder->seen.clear();
    flow.progress->FireFailRun();
    EXPECT_EQ(flow.State(), "fail");
    EXPECT_EQ(flow.hostCalls.back(), "onFail");
    // A trigger that the current state does not accept is ignored: no transition, no event and no
    // host call.
    flow.progress->Fire("tWinRun");  // not accepted in "fail"
    EXPECT_EQ(flow.State(), "fail");
    RunFor(2);  // however long the game stays in "fail"
    flow.progress->ResetLua();
    EXPECT_EQ(flow.State(), "transition");
    const double t0 = engine::Time::GameTime();
    flow.FramesUntil("gamePre");
    // The run lasted 0.3 s, so 0.7 s of the one-second floor remain, plus about one frame. The two
    // seconds spent in "fail" do not count towards it; otherwise the return would be immediate.
    EXPECT_NEAR(engine::Time::GameTime() - t0, 0.72, 0.03);
    flow.FramesUntil("running");
    // The replay goes through preparation again and starts by itself, but does not fire LoadLevel
    // a second time.
    EXPECT_EQ(
        flow.recorder->seen,
        (std::vector<std::string>{"running->fail t:tFailRun", "NFail", "fail->transition t:tReset",
                                  "ResetLua", "transition->gamePre t:tPreTranEnd", "GenLevel",
                                  "InitLevel", "OnGameLoaded", "gamePre->transition t:tBeginRun",
                                  "BeginRun", "transition->running t:tRunTranEnd"}));

    // A run longer than a second goes back at once.
    RunFor(1.5);
    flow.progress->ResetLua();
    // With the floor already used up, only the frames of the state changes are left.
    EXPECT_LE(flow.FramesUntil("gamePre"), 2);
    flow.FramesUntil("running");
    // The list still holds the first round, so this looks for one key. The first round returned by
    // way of "fail", so only a reset straight from "running" can have added it.
    EXPECT_NE(std::find(flow.recorder->seen.begin(), flow.recorder->seen.end(),
                        "running->transition t:tReset"),
              flow.recorder->seen.end());
}

TEST(HolviFlow, WinIsFinalAndResetLuaOnlyAnnouncesItself) {
    Flow flow(Levels{{1}});
    flow.FramesUntil("running");
    flow.progress->FireWinRun();
    EXPECT_EQ(flow.State(), "win");
    EXPECT_FALSE(flow.world.game->running);
    flow.recorder->seen.clear();
    flow.progress->ResetLua();
    // Longer than the one-second floor, so a return that was merely delayed would be caught as
    // well.
    RunFor(1.5);
    EXPECT_EQ(flow.State(), "win");
    EXPECT_EQ(flow.recorder->seen, std::vector<std::string>{"ResetLua"});
    EXPECT_EQ(flow.hostCalls, (std::vector<std::string>{"playing", "onWin"}));
}

TEST(HolviFlow, TestModeReplaysInsteadOfEnding) {
    Flow flow(Levels{{1}}, {{1, {}}}, 0, false);
    // Has to be set before Start, as the flow should be in test mode from its first phase.
    flow.progress->isTesting = true;
    flow.Start();
    flow.FramesUntil("running");
    flow.progress->FireWinRun();
    // The outcome is kept in testState, 1 for a win and -1 for a failure, while the machine goes
    // on to the transition instead of "win" or "fail".
    EXPECT_EQ(flow.progress->testState, 1);
    EXPECT_EQ(flow.State(), "transition");
    flow.FramesUntil("running");
    flow.progress->FireFailRun();
    EXPECT_EQ(flow.progress->testState, -1);
    EXPECT_EQ(flow.State(), "transition");
    // One "playing" for each entry into "running". Neither onWin nor onFail reaches the host in
    // test mode.
    EXPECT_EQ(flow.hostCalls, (std::vector<std::string>{"playing", "playing"}));
}

TEST(HolviFlow, QueuedWorkRunsWhileRunning) {
    Flow flow(Levels{{1}});
    std::vector<std::string> done;
    flow.progress->qWhenRunning.push_back([&] { done.push_back("early"); });
    // An empty entry must be skipped without stopping the queue.
    flow.progress->qWhenRunning.push_back(nullptr);
    flow.FramesUntil("transition");
    EXPECT_TRUE(done.empty());
    flow.FramesUntil("running");
    // The work runs in the frame that enters "running". Work added later, as below, runs in the
    // next frame, and the final list shows that nothing runs twice.
    EXPECT_EQ(done, std::vector<std::string>{"early"});
    flow.progress->qWhenRunning.push_back([&] { done.push_back("later"); });
    engine::Engine::RunFrame();
    EXPECT_EQ(done, (std::vector<std::string>{"early", "later"}));
}

TEST(HolviFlow, ReplayBuildsTheLevelOfTheCurrentIndex) {
    testing_::PartSpec far;
    // Puts the ball elsewhere in part 2, so the two templates differ.
    far.ballAt = {0, 0.25f, -3};
    Flow flow(Levels{{1}, {2, 2}}, {{1, {}}, {2, far}});
    flow.FramesUntil("running");
    EXPECT_EQ(flow.world.levels->curLevel->levelParts.size(), 1u);
    flow.progress->FireFailRun();
    // Changed while the game rests in "fail"; the index is read again when the replay builds its
    // level.
    flow.world.game->levelIndex = 1;
    flow.progress->ResetLua();
    flow.FramesUntil("running");
    auto level = flow.world.levels->curLevel;
    ASSERT_TRUE(level);
    // The replay fires no LoadLevel, so the configuration of the new index has to come in with the
    // build itself.
    EXPECT_EQ(level->levelConfig.fragmentIndex, (std::vector<int32_t>{2, 2}));
    EXPECT_EQ(level->levelParts.size(), 2u);
}

TEST(HolviFlow, ALevelThatCannotBeBuiltLeavesTheGameInGamePre) {
    for (int index : {5, -1}) {
        SCOPED_TRACE(index);
        Flow flow(Levels{{1}}, {{1, {}}}, index);
        // Index 5 is past the only level and -1 is before it. Each pass destroys its Flow before
        // the next one is made, so just one engine exists at a time.
        flow.FramesUntil("gamePre");
        // 50 frames, far more than the six that preparation takes when it succeeds.
        RunFor(1);
        EXPECT_EQ(flow.State(), "gamePre");
        EXPECT_FALSE(flow.progress->isGamePreDone);
        // Without a finished preparation, even an explicit begin has no effect.
        flow.progress->FireBeginRun();
        EXPECT_EQ(flow.State(), "gamePre");
    }
    // No part id with a template.
    Flow flow(Levels{{9}});
    flow.FramesUntil("gamePre");
    // The index is valid here, but part id 9 has no template, and the game stays in the same
    // phase.
    RunFor(1);
    EXPECT_EQ(flow.State(), "gamePre");
}

TEST(HolviFlow, EngineSettingsAreRestoredOnDestroy) {
    engine::testing::EngineFixture fixture{0.02};
    // These are references to the live settings, so later reads through them show what the manager
    // has changed.
    auto& render = render::RenderSettings::Current();
    auto& quality = render::QualitySettings::Current();
    auto sky = std::make_shared<render::Material>(render::Shader::Find("Standard"));
    render.skybox = sky;
    // The values up to the snapshot are chosen to differ from what the manager applies, such as
    // fog on and a reflection of 0.8 against 0.55. Otherwise neither the change nor its undoing
    // would be visible.
    render.fog = true;
    render.reflectionIntensity = 0.8f;
    render.ambientLight = {0.1f, 0.2f, 0.3f, 1};
    quality.pixelLightCount = 6;
    quality.shadowDistance = 70;
    quality.shadows = render::ShadowQuality::HardOnly;
    engine::Physics::SetReuseCollisionCallbacks(false);
    engine::Physics::SetAutoSimulation(true);
    engine::Physics::IgnoreLayerCollision(12, 13, true);
    // The auto makes copies here. With references, the comparisons after the destroy would compare
    // the settings with themselves.
    const auto renderBefore = render;
    const auto qualityBefore = quality;

    auto root = engine::SceneObject::Create("Root");
    auto* game = root->AddComponent<TamskG::TamskGame>().Get();
    game->SetAsInstance();
    auto progressObject = engine::SceneObject::Create("ProgressMgr");
    // A child of the root, so destroying the root takes the manager with it and sets off the
    // restoring.
    progressObject->SetParent(root);
    progressObject->SetActive(false);
    auto progress = progressObject->AddComponent<ProgressMgr>();
    progress->skyBox = std::make_shared<render::Material>(render::Shader::Find("Standard"));
    progress->shadowDistance = 25;
    progressObject->SetActive(true);
    engine::Engine::RunFrame();

    EXPECT_TRUE(engine::Physics::ReuseCollisionCallbacks());
    EXPECT_FALSE(render.fog);
    EXPECT_EQ(render.ambientMode, render::AmbientMode::Flat);
    EXPECT_FLOAT_EQ(render.reflectionIntensity, 0.55f);
    EXPECT_FLOAT_EQ(render.ambientLight.r, 0.37f);
    // The scene gets a second material, not the assigned one. The turning sky is written to it, so
    // the assigned material keeps its own rotation.
    EXPECT_EQ(render.skybox, progress->skyBox2);
    EXPECT_NE(render.skybox, progress->skyBox);
    EXPECT_EQ(quality.pixelLightCount, 2);
    EXPECT_EQ(quality.shadowResolution, render::ShadowResolution::VeryHigh);
    // Comes from the manager's own field set above, unlike the fixed values around it.
    EXPECT_FLOAT_EQ(quality.shadowDistance, 25);
    EXPECT_EQ(quality.shadows, render::ShadowQuality::All);

    // The sky turns one degree a second and wraps past 360.
    progress->skyRotation = 360.48f;
    engine::Engine::RunFrame();
    EXPECT_NEAR(progress->skyRotation, 0.5f, 1e-3f);
    EXPECT_NEAR(progress->skyBox2->GetFloat("_Rotation"), 0.5f, 1e-3f);

    engine::Destroy(root);
    // Destroy takes effect during a frame, so one has to run before the settings are checked.
    engine::Engine::RunFrame();
    EXPECT_FALSE(engine::Physics::ReuseCollisionCallbacks());
    EXPECT_TRUE(engine::Physics::AutoSimulation());
    // Unlike the values around it, this pair does not return to what was set above: it was ignored
    // before the manager started, and the two layers collide after the destroy.
    EXPECT_FALSE(engine::Physics::GetIgnoreLayerCollision(12, 13));
    EXPECT_EQ(render.skybox, sky);
    EXPECT_EQ(render.fog, renderBefore.fog);
    EXPECT_EQ(render.ambientMode, renderBefore.ambientMode);
    EXPECT_FLOAT_EQ(render.reflectionIntensity, renderBefore.reflectionIntensity);
    EXPECT_EQ(render.ambientLight, renderBefore.ambientLight);
    EXPECT_EQ(quality.pixelLightCount, qualityBefore.pixelLightCount);
    EXPECT_EQ(quality.shadowResolution, qualityBefore.shadowResolution);
    EXPECT_FLOAT_EQ(quality.shadowDistance, qualityBefore.shadowDistance);
    EXPECT_EQ(quality.shadows, qualityBefore.shadows);
}

TEST(HolviFlow, PartSlotsLevelNumbersAndInfoText) {
    engine::testing::EngineFixture fixture{0.02};
    auto root = engine::SceneObject::Create("Root");
    root->AddComponent<TamskG::TamskGame>()->SetAsInstance();
    auto* config = TamskG::TamskGame::AddMgr<CasualGame::Holvi::ConfigMgr>();

    auto uiObject = engine::SceneObject::Create("UIMgr");
    // Inactive until the canvas, slots and texts are assigned, as the UI hides them when it
    // starts.
    uiObject->SetActive(false);
    auto ui = uiObject->AddComponent<CasualGame::Holvi::UI::UIMgr>();
    auto canvasObject = engine::SceneObject::Create("Screen");
    ui->screenCanvas = canvasObject->AddComponent<ui::Canvas>();
    auto top = engine::SceneObject::Create("Top");
    top->SetParent(canvasObject);
    for (int i = 0; i < 10; ++i) {
        auto slot = engine::SceneObject::Create("slot");
        slot->SetParent(top);
        auto slotUi = slot->AddComponent<CasualGame::Holvi::UI::HolviLevelPartSlotUI>();
        slotUi->img = slot->AddComponent<ui::Image>();
        ui->slotUIs.push_back(slotUi);
    }
    // Each text gets a holder of its own because the UI shows and hides the text's parent. With a
    // shared parent, hiding one text would hide the others.
    auto text = [&](const char* name) {
        auto holder = engine::SceneObject::Create(std::string(name) + " holder");
        holder->SetParent(top);
        auto o = engine::SceneObject::Create(name);
        o->SetParent(holder);
        return o->AddComponent<ui::Text>();
    };
    ui->thisLevelIndexText = text("this");
    ui->nextLevelIndexText = text("next");
    ui->popText = text("pop");
    uiObject->SetActive(true);
    engine::Engine::RunFrame();
    EXPECT_FALSE(top->ActiveSelf());
    EXPECT_FALSE(ui->thisLevelIndexText->Owner().Parent()->ActiveSelf());

    // The third argument is the last visible slot and not a count, so 2 shows slots 0 to 2. The
    // fourth is the number of filled slots, so only slot 0 has its image enabled.
    ui->ShowUI(5, 6, 2, 1);
    EXPECT_TRUE(top->ActiveSelf());
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(ui->slotUIs[i]->Owner().ActiveSelf(), i <= 2) << i;
        EXPECT_EQ(ui->slotUIs[i]->img->Enabled(), i < 1) << i;
    }
    EXPECT_EQ(ui->thisLevelIndexText->text, "5");
    EXPECT_EQ(ui->nextLevelIndexText->text, "6");
    // The level shown is now the highest one, so the next number gives way to "Max" although 6 is
    // still passed in.
    config->maxLevel = 5;
    ui->ShowUI(5, 6, 2, 1);
    EXPECT_EQ(ui->nextLevelIndexText->text, "Max");
    // A negative level number switches off the text component itself.
    ui->ShowUI(-1, 0, 0, 0);
    EXPECT_FALSE(ui->thisLevelIndexText->Enabled());

    // The text fades in for 0.5 s, holds for 1 s and fades out for 0.5 s. The checks fall at 0.25
    // s, within the fade in, at 0.75 s, in the hold, and at 1.75 s, within the fade out.
    ui->ShowInfo("hello", 1, 0.5f);
    EXPECT_EQ(ui->popText->text, "hello");
    // A wide band, so the test does not depend on the exact fade curve.
    auto between = [](float a) { return a > 0.05f && a < 0.95f; };
    RunFor(0.25);
    EXPECT_PRED1(between, ui->popText->color.a);
    RunFor(0.5);
    EXPECT_NEAR(ui->popText->color.a, 1, 1e-3f);
    RunFor(1.0);
    EXPECT_PRED1(between, ui->popText->color.a);
    ui->ShowInfo("again", 1, 0.5f);  // the running fade is replaced
    // The new message starts a full cycle of 2 s, so after 2.1 s it must be gone.
    RunFor(2.1);
    EXPECT_NEAR(ui->popText->color.a, 0, 1e-3f);
    EXPECT_EQ(ui->popText->text, "again");
}

TEST(HolviFlow, TapsStartPlayOnlyOnceTheLevelIsPrepared) {
    {
        // Marked prepared early, the next tap starts play.
        Flow flow(Levels{{1}});
        TamskG::TamskGame::AddMgr<CasualGame::Holvi::InputMgr>();
        input::testing::InputDriver driver;
        flow.FramesUntil("gamePre");
        // Set by hand to separate the two conditions: the flag alone leaves the game in "gamePre",
        // and the tap that follows starts play.
        flow.progress->isGamePreDone = true;
        engine::Engine::RunFrame();
        EXPECT_EQ(flow.State(), "gamePre");
        driver.Tap(0, {400, 400});
        engine::Engine::RunFrame();
        EXPECT_EQ(flow.State(), "transition");
    }
    Flow flow(Levels{{1}});
    TamskG::TamskGame::AddMgr<CasualGame::Holvi::InputMgr>();
    input::testing::InputDriver driver;
    driver.MouseMove({500, 500});
    flow.FramesUntil("gamePre");
    // A mouse click or a finger tap in every frame of the preparation.
    for (int frame = 0; !flow.progress->isGamePreDone && frame < 50; ++frame) {
        EXPECT_EQ(flow.State(), "gamePre") << frame;
        // Alternates the two kinds of input, so both the mouse and the touch path are tried in the
        // middle of the preparation. The button is released only after the frame, so the frame
        // sees it pressed.
        if (frame % 2 == 0) {
            driver.MouseDown();
            engine::Engine::RunFrame();
            driver.MouseUp();
        } else {
            driver.Tap(0, {400, 400});
            engine::Engine::RunFrame();
        }
    }
    EXPECT_TRUE(flow.progress->isGamePreDone);
    // The taps neither held up nor skipped anything: once prepared, the game needs its usual
    // single frame and no further input.
    EXPECT_EQ(flow.FramesUntil("running", 5), 1);
}

// ---- whole games on Bullet (outcomes only) ----

TEST(HolviFlow, AStraightShotSinksTheBallAndWins) {
    Flow flow(Levels{{1}});
    flow.FramesUntil("running");
    auto* ball = flow.Ball();
    ASSERT_TRUE(ball);
    // Gives the ball half a second of physics before the shot.
    RunFor(0.5);
    flow.Shoot(0, -0.04f);  // drag back towards the player: the ball rolls towards the hole (+z)
    EXPECT_TRUE(ball->fired);
    const double t0 = engine::Time::GameTime();
    while (flow.State() != "win" && engine::Time::GameTime() - t0 < 10) engine::Engine::RunFrame();
    EXPECT_EQ(flow.State(), "win");
    EXPECT_EQ(flow.hostCalls, (std::vector<std::string>{"playing", "onWin"}));
    // A ball that sinks costs no life.
    EXPECT_EQ(ball->lifeCount, 3);
}

// Adds a box on the wall layer to a part template, in part space.
engine::ObjectHandle AddBlock(testing_::LevelWorld& world, int32_t id, Vector3 at, Vector3 size,
                              int layer = 13) {
    auto block = engine::SceneObject::Create("block");
    // The block hangs on the template, so each level built afterwards contains a copy. It
    // therefore has to be added before Start. Passing false takes the pose as relative to the part
    // instead of keeping a world pose.
    block->SetParent(world.levels->levelParts[id]->OwnerHandle(), false);
    block->GetTransform().SetLocalPosition(at);
    block->SetLayer(layer);
    block->AddComponent<engine::BoxCollider>()->size = size;
    return block;
}

// Runs frames until pred holds or seconds of game time have passed.
template <class P>
bool RunUntil(P pred, double seconds) {
    // The condition is tested before each frame and once more at the end, so the result tells
    // whether it was met or time ran out.
    const double end = engine::Time::GameTime() + seconds;
    while (!pred() && engine::Time::GameTime() < end) engine::Engine::RunFrame();
    return pred();
}

TEST(HolviFlow, ATwoPartLevelMovesToPartOneAndTheCameraFollows) {
    Flow flow(Levels{{1, 1}});
    flow.FramesUntil("running");
    auto level = flow.world.levels->curLevel;
    ASSERT_EQ(level->levelParts.size(), 2u);
    RunFor(0.5);
    flow.Shoot(0, -0.04f);
    // The level changes to its second part when the ball sinks in the first; the game stays in
    // "running" and no win is reported.
    ASSERT_TRUE(RunUntil([&] { return level->partIndex == 1; }, 10));
    RunFor(1.5);  // the camera's last move
    auto& part1 = level->levelParts[1]->GetTransform();
    const Vector3 cam = flow.camera->mainCam->GetTransform().Position();
    // The camera ends above the new part at the same height of 10 as in the level pose, with some
    // tolerance for the part's placement.
    EXPECT_NEAR(cam.y, part1.Position().y + 10, 0.2f);
    EXPECT_NEAR(cam.x, part1.Position().x, 0.2f);
    auto* ball = flow.Ball();
    EXPECT_LT(ball->GetTransform().Position().y, part1.Position().y + 2);
    // Cleared for the new part, so the ball can be shot again.
    EXPECT_FALSE(ball->fired);
    EXPECT_EQ(flow.State(), "running");
}

TEST(HolviFlow, ThreeWeakShotsAtAShieldedHoleFail) {
    Flow flow(Levels{{1}}, {{1, {}}}, 0, false);
    // A wall three units wide stands between the ball and the hole, so a weak shot cannot get
    // through and uses up a life.
    AddBlock(flow.world, 1, {0, 0.5f, 0.5f}, {3, 1, 0.3f});
    flow.Start();
    flow.FramesUntil("running");
    auto* ball = flow.Ball();
    for (int shot = 0; shot < 3; ++shot) {
        SCOPED_TRACE(shot);
        // A shot can be made only after the last one is over, so the test first waits for the ball
        // to be ready.
        ASSERT_TRUE(RunUntil([&] { return !ball->fired; }, 5));
        RunFor(0.3);
        flow.Shoot(0, -0.025f);
        ASSERT_TRUE(ball->fired);
        // From three lives, the shots leave 2, 1 and 0, and with the last one the run fails.
        ASSERT_TRUE(RunUntil([&] { return ball->lifeCount == 2 - shot; }, 5));
    }
    EXPECT_EQ(flow.State(), "fail");
    EXPECT_EQ(flow.hostCalls.back(), "onFail");
}

TEST(HolviFlow, ADeathWallCostsALife) {
    Flow flow(Levels{{1}}, {{1, {}}}, 0, false);
    // Placed at z = -0.5, on the straight line from the ball to the hole, so the usual winning
    // shot runs into it.
    auto wallObject = AddBlock(flow.world, 1, {0, 0.5f, -0.5f}, {3, 1, 0.3f});
    wallObject->AddComponent<TamskG::MonoFunc::TamskFunc_OnCollideEnter>();
    wallObject->AddComponent<render::MeshRenderer>();
    wallObject->AddComponent<CasualGame::Holvi::HolviLevel_Wall>()->wallType =
        CasualGame::Holvi::WallType2::Death;
    flow.Start();
    flow.FramesUntil("running");
    auto* ball = flow.Ball();
    RunFor(0.3);
    TestGame::Sounds();
    flow.Shoot(0, -0.04f);
    ASSERT_TRUE(RunUntil([&] { return ball->lifeCount < 3; }, 3));
    EXPECT_EQ(ball->lifeCount, 2);
    auto sounds = TestGame::Sounds();
    // Other sounds may play during the shot, so this one is searched for in the list.
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "Wall_Not_Collision"), sounds.end());
    // Two lives are left, so touching the wall does not end the run.
    EXPECT_EQ(flow.State(), "running");
}

TEST(HolviFlow, TheBallNeverClimbsWithoutARamp) {
    // A slope rising 0.6 over 2 m (from z = -1 to 1) across the way to the hole. With canUp held
    // the shot carries the ball over it; without, the contact solver lifts the ball a little
    // within each step, but it is stopped on the slope.
    struct Reach {
        // Furthest height and distance of each run, indexed by canUp. z begins at -10, behind any
        // place the ball reaches, so the first frame replaces it.
        float y = 0, z = -10;
    } reach[2];
    for (bool canUp : {false, true}) {
        SCOPED_TRACE(canUp);
        Flow flow(Levels{{1}}, {{1, {}}}, 0, false);
        // The box is 2.1 long and tilted by 16.7 degrees, which gives a rise of about 0.6 over a
        // run of about 2. It goes on layer 12 rather than on the wall layer.
        auto slope = AddBlock(flow.world, 1, {0, 0.25f, 0}, {3, 0.1f, 2.1f}, 12);
        slope->GetTransform().SetLocalRotation(engine::Quaternion::Euler(-16.7f, 0, 0));
        flow.Start();
        flow.FramesUntil("running");
        auto* ball = flow.Ball();
        RunFor(0.3);
        flow.Shoot(0, -0.07f);
        for (int i = 0; i < 60; ++i) {
            // Set again before every frame, so the permission holds for the whole climb and not
            // just for one step.
            if (canUp) ball->canUp = true;
            engine::Engine::RunFrame();
            reach[canUp].y = std::max(reach[canUp].y, ball->GetTransform().Position().y);
            reach[canUp].z = std::max(reach[canUp].z, ball->GetTransform().Position().z);
        }
    }
    // The slope ends at z = 1. With the permission the ball passes that point; without it the ball
    // stays short of 0.8.
    EXPECT_GT(reach[1].z, 1.2f);
    EXPECT_LT(reach[0].z, 0.8f);
    // Compares the two peaks instead of asking for no climb at all, since the solver alone lifts
    // the ball slightly.
    EXPECT_LT(reach[0].y, reach[1].y - 0.1f);
}

}  // namespace

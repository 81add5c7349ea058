// Phase machine of the game: engine settings for the game's lifetime, the phase table in queued
// mode, the preparation, way-in and way-back routines, host hooks and bus events.
#include "holvi/progress_mgr.h"

#include "engine/log.h"
#include "engine/time.h"
#include "holvi/config_mgr.h"
#include "holvi/holvi_level_mgr.h"
#include "holvi/holvi_sfx_mgr.h"
#include "holvi/holvi_tamsk_level.h"
#include "holvi/tutorial_mgr.h"
#include "holvi/ui_mgr.h"
#include "holvi/vibration_mgr.h"
#include "physics3d/physics.h"

namespace CasualGame::Holvi {

namespace {

using Game = TamskG::TamskGame;

// Layer pairs whose collisions are on again when the game ends.
constexpr std::pair<int, int> kLayerPairs[] = {{12, 12}, {12, 13}, {12, 15}, {12, 16},
                                               {13, 13}, {13, 14}, {13, 15}, {13, 16},
                                               {14, 15}, {14, 16}, {15, 15}, {15, 16}};

void Haptic(HapticType type) {
    if (auto* vibration = Game::GetMgr<VibrationMgr>()) vibration->PlayPreset(type);
}

}  // namespace

// Holds nothing until Start has built the machine.
std::optional<std::string> ProgressMgr::state() const {
    if (!fsm) return std::nullopt;
    return fsm->GetState();
}

void ProgressMgr::Start() {
    // Each setting must be read before it is overwritten below, since OnDestroy writes these
    // values back to the host.
    bigGameSimulate3D = engine::Physics::AutoSimulation();
    reuseCallBack3D = engine::Physics::ReuseCollisionCallbacks();

    auto& render = render::RenderSettings::Current();
    auto& quality = render::QualitySettings::Current();
    ambientModePre = render.ambientMode;
    reflectionIntensityPre = render.reflectionIntensity;
    ambientLightPre = render.ambientLight;
    pixelLightCountPre = quality.pixelLightCount;
    preShadowResolution = quality.shadowResolution;
    quality.shadowResolution = render::ShadowResolution::VeryHigh;
    quality.pixelLightCount = 2;
    fogPre = render.fog;
    render.fog = false;
    render.reflectionIntensity = 0.55f;
    render.ambientMode = render::AmbientMode::Flat;
    render.ambientLight = engine::Color{0.37f, 0.37f, 0.37f, 1};
    shadowDistancePre = quality.shadowDistance;
    shadowsPre = quality.shadows;
    quality.shadowDistance = shadowDistance;
    quality.shadows = render::ShadowQuality::All;
    if (skyBox) {
        // Update turns the sky by writing to this copy, which leaves the configured material
        // unchanged.
        skyBox2 = std::make_shared<render::Material>(*skyBox);
        ambientMatPre = render.skybox;
        render.skybox = skyBox2;
    }
    // Tells OnDestroy that the saved fields hold real values.
    settingsSaved = true;

    // Must follow the saving above, because it switches on the callback reuse whose earlier value
    // OnDestroy restores.
    SePhy2DCollisionMask();

    // Queued mode matters because OnTran itself fires triggers, as on entering "setConfig", while
    // a transition is still being reported.
    fsm = std::make_unique<Fsm>("enter", statemachine::FiringMode::Queued);
    fsm->Configure("enter").Permit("tLoaded", "setConfig");
    fsm->Configure("setConfig").Permit("tConfigSet", "gamePre");
    fsm->Configure("gamePre").Permit("tBeginRun", "transition");
    // This phase is passed in both directions: tRunTranEnd leads on into the run, tPreTranEnd back
    // to preparation. OnTran picks the routine that fires one or the other.
    fsm->Configure("transition").Permit("tPreTranEnd", "gamePre").Permit("tRunTranEnd", "running");
    fsm->Configure("running")
        .Permit("tEndRun", "transition")
        .Permit("tReset", "transition")
        .Permit("tFailRun", "fail")
        .Permit("tWinRun", "win");
    fsm->Configure("fail").Permit("tReset", "transition");
    // No trigger leaves "win", so a reset has no effect on the phase there.
    fsm->Configure("win");
    fsm->OnTransitionCompleted([self = engine::Handle<ProgressMgr>(this)](const auto& transition) {
        if (self) self->OnTran(transition);
    });
    // Loading waits until the host has finished its asynchronous setup; the handle covers a
    // manager destroyed before then.
    Game::RegisterOnAsyncInited([self = engine::Handle<ProgressMgr>(this)] {
        if (self) self->StartRoutine(self->LoadRoutine());
    });
    fsm->Activate();
}

void ProgressMgr::SePhy2DCollisionMask() {
    collistionMaskArr.fill(0);
    engine::Physics::SetReuseCollisionCallbacks(true);
    Publish("SePhy2DCollisionMask");
}

// Starts the chain of phases: tLoaded enters "setConfig", where OnTran fires tConfigSet at once,
// and "gamePre" then starts PrepareRoutine. The index is recorded so that PrepareRoutine loads
// again only after the host has changed it.
engine::Task<void> ProgressMgr::LoadRoutine() {
    co_await engine::NextFrame();
    auto* game = Game::Instance();
    const int32_t index = game ? game->levelIndex : 0;
    if (auto* levels = Game::GetMgr<HolviLevelMgr>()) levels->LoadLevel(index);
    loadedLevelIndex = index;
    Publish("LoadLevel");
    FireLoaded();
}

void ProgressMgr::Update() {
    if (skyBox2) {
        skyRotation += float(engine::Time::DeltaTime());
        // Subtracting keeps the surplus: 360.2 becomes 0.2 and the turn shows no jump.
        if (skyRotation > 360) skyRotation -= 360;
        skyBox2->SetFloat("_Rotation", skyRotation);
    }
    // Run time is counted and queued actions are executed here only while the game runs.
    if (fsm && fsm->GetState() == "running") {
        inGameTiemr += float(engine::Time::DeltaTime());
        DrainWhenRunning();
    }
}

void ProgressMgr::DrainWhenRunning() {
    while (!qWhenRunning.empty()) {
        // The action is taken off the queue before it is called, so it may append others. Those
        // run in the same drain, which means an action that keeps adding itself would not let the
        // loop end.
        auto action = std::move(qWhenRunning.front());
        qWhenRunning.pop_front();
        if (action) action();
    }
}

void ProgressMgr::OnDestroy() {
    for (auto [a, b] : kLayerPairs) engine::Physics::IgnoreLayerCollision(a, b, false);
    // If Start didn't run, the fields hold nothing that was saved, and writing them would
    // overwrite the host's settings.
    if (settingsSaved) {
        engine::Physics::SetAutoSimulation(bigGameSimulate3D);
        engine::Physics::SetReuseCollisionCallbacks(reuseCallBack3D);
        auto& render = render::RenderSettings::Current();
        auto& quality = render::QualitySettings::Current();
        // Same condition as in Start, as ambientMatPre is filled only when a sky material was
        // configured.
        if (skyBox) render.skybox = ambientMatPre;
        render.ambientMode = ambientModePre;
        render.reflectionIntensity = reflectionIntensityPre;
        render.ambientLight = ambientLightPre;
        render.fog = fogPre;
        quality.shadowResolution = preShadowResolution;
        quality.pixelLightCount = pixelLightCountPre;
        quality.shadowDistance = shadowDistancePre;
        quality.shadows = shadowsPre;
        settingsSaved = false;
    }
    TamskG::TamskMonoSingleton<ProgressMgr>::OnDestroy();
    Publish("OnDestroy");
}

// With forRoot the event goes out without a target; otherwise it is addressed to this manager.
// Without a game instance or a bus the event is dropped.
void ProgressMgr::Publish(const std::string& key, bool forRoot) {
    if (!Game::Instance()) return;
    auto* bus = Game::GetMgr<TamskG::DelegateMgr>();
    if (!bus) return;
    if (forRoot)
        bus->FireAction(key);
    else
        bus->FireAction(key, TamskG::EventTarget(this));
}

// Triggers that arrive before the machine is built are lost, not stored.
void ProgressMgr::Fire(const std::string& trigger) {
    if (fsm) fsm->TryFire(trigger);
}

void ProgressMgr::FireLoaded() {
    Fire("tLoaded");
}

void ProgressMgr::FireConfigSet() {
    Fire("tConfigSet");
}

void ProgressMgr::FireBeginRun() {
    // Holds back taps made in "gamePre" while the level is still being built.
    if (isGamePreDone) Fire("tBeginRun");
}

void ProgressMgr::FireEndRun() {
    Fire("tEndRun");
}

void ProgressMgr::FireWinRun() {
    Haptic(HapticType::Success);
    if (!isTesting) {
        Fire("tWinRun");
    } else {
        // In testing the result is noted as 1 and the run ends through "transition" back to
        // "gamePre", so neither "win" nor the host's win hook is reached.
        testState = 1;
        Fire("tEndRun");
    }
}

void ProgressMgr::FireFailRun() {
    Haptic(HapticType::Failure);
    if (auto* sfx = Game::GetMgr<UI::HolviSfxMgr>()) sfx->PlaySfxForAWhile("Fail", 2, 1);
    if (!isTesting) {
        Fire("tFailRun");
    } else {
        // The counterpart of a win in testing: -1 records the failure and the game returns to
        // preparation.
        testState = -1;
        Fire("tEndRun");
    }
}

// The machine takes tReset only in "running" and "fail"; the event is published whether or not the
// phase changed.
void ProgressMgr::ResetLua() {
    Fire("tReset");
    Publish("ResetLua");
}

void ProgressMgr::NWin() {
    engine::Log::Info("win");
    if (auto* game = Game::Instance(); game && game->onWin) game->onWin();
    Publish("NWin");
}

void ProgressMgr::NFail() {
    engine::Log::Info("fail");
    if (auto* game = Game::Instance(); game && game->onFail) game->onFail();
    Publish("NFail");
}

void ProgressMgr::OnTran(const statemachine::Transition<std::string, std::string>& transition) {
    auto* game = Game::Instance();
    // Cleared on every transition and set again only on entering "running", so the other phases
    // needn't clear it.
    if (game) game->running = false;
    // Bus listeners have to match this text exactly, for example "gamePre->transition
    // t:tBeginRun".
    const std::string key =
        transition.source + "->" + transition.destination + " t:" + transition.trigger;
    engine::Log::Info(key);
    Publish(key, true);

    const std::string& to = transition.destination;
    if (to == "setConfig") {
        FireConfigSet();
    } else if (to == "gamePre") {
        // Must be cleared before the routine starts, or the value left from an earlier round would
        // let a tap begin the run too soon.
        isGamePreDone = false;
        StartRoutine(PrepareRoutine());
    } else if (to == "transition") {
        // The source phase gives the direction: from a run or a failure the game goes back, from
        // "gamePre" it goes forward.
        if (transition.source == "running" || transition.source == "fail")
            StartRoutine(WayBackRoutine());
        else if (transition.source == "gamePre")
            StartRoutine(WayInRoutine());
    } else if (to == "running") {
        if (game) game->running = true;
        inGameTiemr = 0;
        // Actions queued before the run are executed at once instead of waiting for the next
        // Update.
        DrainWhenRunning();
    } else if (to == "win") {
        NWin();
    } else if (to == "fail") {
        NFail();
    }
}

engine::Task<void> ProgressMgr::PrepareRoutine() {
    auto* game = Game::Instance();
    const int32_t index = game ? game->levelIndex : 0;
    auto* levels = Game::GetMgr<HolviLevelMgr>();
    if (!levels) co_return;
    // A replay after the host changed the index builds that level.
    if (loadedLevelIndex != index) {
        levels->LoadLevel(index);
        loadedLevelIndex = index;
    }
    auto gen = levels->GenLevel(index);
    engine::Handle<HolviTamskLevel> level = co_await gen;
    if (!level) co_return;  // nothing built: the game stays in "gamePre"
    Publish("GenLevel");
    auto init = level->InitLevel();
    co_await init;
    Publish("InitLevel");
    // Published to other code only after InitLevel has finished.
    curLevel = level;
    if (auto* ui = Game::GetMgr<UI::UIMgr>()) {
        auto loaded = ui->OnGameLoaded();
        co_await loaded;
        // Tested again because the level can disappear while the interface loads. The third
        // argument is the index of the last part: five parts give 4.
        if (level)
            ui->ShowUI(index, index + 1, int32_t(level->levelParts.size()) - 1, level->partIndex);
        // Levels with index 1 to 3 show a hint under the keys "tut1" to "tut3"; without a
        // localizer the key itself is displayed.
        if (index >= 1 && index <= 3) {
            const std::string key = "tut" + std::to_string(index);
            auto* localize = Game::GetMgr<TamskG::TamskLocalizeMgr>();
            ui->ShowInfo(localize ? localize->GetTranslate(key) : key, 5, 0.25f);
        }
    }
    Publish("OnGameLoaded");
    if (game && game->onLuaStatePlaying) game->onLuaStatePlaying();
    Game::GetMgr<Tutorial::TutorialMgr>();
    Game::GetMgr<ConfigMgr>();
    // Taps during these three frames still do nothing, because the flag is set after them.
    co_await engine::NextFrame();
    co_await engine::NextFrame();
    co_await engine::NextFrame();
    // Has to precede FireBeginRun, which ignores the call while the flag is false.
    isGamePreDone = true;
    engine::Log::Info("游戏开始");
    FireBeginRun();
    Publish("BeginRun");
}

engine::Task<void> ProgressMgr::WayInRoutine() {
    co_await engine::NextFrame();
    Fire("tRunTranEnd");
}

engine::Task<void> ProgressMgr::WayBackRoutine() {
    if (auto* ui = Game::GetMgr<UI::UIMgr>()) {
        auto run = ui->OnGameRun();
        co_await run;
    }
    // Continues from the time of the run just ended, since Update doesn't count outside "running".
    // A run of 0.4 seconds waits about 0.6 more; one of a second or longer goes on at once.
    while (inGameTiemr < 1) {
        inGameTiemr += float(engine::Time::DeltaTime());
        co_await engine::NextFrame();
    }
    Fire("tPreTranEnd");
}

}  // namespace CasualGame::Holvi

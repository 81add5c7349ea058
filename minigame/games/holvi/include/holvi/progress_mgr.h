// ProgressMgr: the game's phase machine ("enter", "setConfig", "gamePre", "transition",
// "running", "win", "fail"). It drives level preparation, tells the host about win and fail,
// publishes every phase change on the bus, and replaces the engine's render, quality and physics
// settings while it exists.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/math.h"
#include "engine/task.h"
#include "render/material.h"
#include "render/settings.h"
#include "tamskg/fsm.h"
#include "tamskg/tamskg.h"

namespace CasualGame::Holvi {

class HolviTamskLevel;

class ProgressMgr : public TamskG::TamskMonoSingleton<ProgressMgr> {
public:
    using Fsm = TamskG::Fsm::NFsm<std::string, std::string>;

    static ProgressMgr* Instance() { return _Instance(); }

    bool isTesting = false;
    std::array<int32_t, 32> collistionMaskArr{};
    float shadowDistance = 40;
    bool bigGameSimulate3D = true;
    bool reuseCallBack3D = false;
    std::shared_ptr<render::Material> skyBox;
    float skyRotation = 0;
    std::shared_ptr<render::Material> skyBox2;
    float inGameTiemr = 0;
    std::shared_ptr<render::Material> ambientMatPre;
    render::AmbientMode ambientModePre = render::AmbientMode::Skybox;
    float reflectionIntensityPre = 1;
    bool fogPre = false;
    engine::Color ambientLightPre;
    int pixelLightCountPre = 4;
    render::ShadowResolution preShadowResolution = render::ShadowResolution::Medium;
    float shadowDistancePre = 150;
    render::ShadowQuality shadowsPre = render::ShadowQuality::All;
    bool isGamePreDone = false;
    std::unique_ptr<Fsm> fsm;
    // Work run on entering "running" and in every frame while there.
    std::deque<std::function<void()>> qWhenRunning;
    int32_t testState = 0;

    // The current phase, or none before the machine exists.
    std::optional<std::string> state() const;

    // Fires a trigger by name; one the current phase does not accept is ignored.
    void Fire(const std::string& trigger);
    void FireLoaded();
    void FireConfigSet();
    // Only once the level of "gamePre" is prepared.
    void FireBeginRun();
    void FireEndRun();
    void FireWinRun();
    void FireFailRun();
    // Replays the level (from "running" or "fail").
    void ResetLua();
    void NWin();
    void NFail();

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void SePhy2DCollisionMask();
    void OnTran(const statemachine::Transition<std::string, std::string>& transition);
    void DrainWhenRunning();
    // Fires a bus event for the manager, when there is a bus.
    void Publish(const std::string& key, bool forRoot = false);
    engine::Task<void> LoadRoutine();
    engine::Task<void> PrepareRoutine();
    engine::Task<void> WayInRoutine();
    engine::Task<void> WayBackRoutine();

    // Index of the level configuration last loaded into the level template.
    std::optional<int32_t> loadedLevelIndex;
    engine::Handle<HolviTamskLevel> curLevel;
    bool settingsSaved = false;
};

}  // namespace CasualGame::Holvi

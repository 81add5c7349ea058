// Level manager: configuration and colours into the level template, and building the level.
#include "holvi/holvi_level_mgr.h"

#include <string>

#include "engine/log.h"
#include "engine/scene.h"
#include "engine/scene_object.h"
#include "holvi/config_mgr.h"
#include "holvi/holvi_color_mgr.h"
#include "holvi/holvi_level_ball.h"
#include "holvi/progress_mgr.h"

namespace CasualGame::Holvi {

namespace {

void NoSuchLevel(int32_t index) {
    engine::Log::Error("not such level : " + std::to_string(index));
}

// True only if the config manager exists and the index is in range, so callers may use
// ConfigMgr::Instance() and the entry without checking again.
bool KnownLevel(int32_t index) {
    auto* config = ConfigMgr::Instance();
    return config && index >= 0 && size_t(index) < config->levelConfigs.size();
}

}  // namespace

// Writes the level's configuration and colours into the template itself, so it has to run before
// GenLevel for the instance to be made from them.
void HolviLevelMgr::LoadLevel(int32_t index) {
    engine::Log::Info("load level : " + std::to_string(index));
    if (!curLevelPrefab || !KnownLevel(index)) {
        NoSuchLevel(index);
        return;
    }
    curLevelPrefab->levelConfig = ConfigMgr::Instance()->levelConfigs[size_t(index)];
    auto* progress = TamskG::TamskGame::GetMgr<ProgressMgr>();
    // While testing, the colours are asked for with index -1 instead of the level's own.
    const bool testing = progress && progress->isTesting;
    if (auto* colors = HolviColorMgr::Instance())
        curLevelPrefab->colorPair = colors->GetColorPair(testing ? -1 : index);
}

// Here the index is only checked and reported; the content comes from the template as LoadLevel
// left it. The task finishes once the level's Init has, and yields an empty handle on failure.
engine::Task<engine::Handle<HolviTamskLevel>> HolviLevelMgr::GenLevel(int32_t index) {
    // The old level goes before the index is checked, so a failed call leaves no current level.
    if (curLevel) engine::Destroy(engine::ObjectHandle(&curLevel->Owner()));
    curLevel.Reset();
    if (!curLevelPrefab || !KnownLevel(index)) {
        NoSuchLevel(index);
        co_return engine::Handle<HolviTamskLevel>();
    }
    engine::ObjectHandle root;
    if (auto* game = TamskG::TamskGame::Instance()) root = game->OwnerHandle();
    curLevel = engine::Instantiate(curLevelPrefab, root);
    // Templates are kept inactive; the parts set themselves up once the level is active.
    curLevel->Owner().SetActive(true);
    curLevel->Gen();
    if (!curLevel->ball) {
        // No part with a template: nothing to play.
        NoSuchLevel(index);
        engine::Destroy(engine::ObjectHandle(&curLevel->Owner()));
        curLevel.Reset();
        co_return engine::Handle<HolviTamskLevel>();
    }
    // A local handle, because another GenLevel call may replace curLevel during the wait.
    const engine::Handle<HolviTamskLevel> level = curLevel;
    auto init = level->Init();
    co_await init;
    co_return level;
}

void HolviLevelMgr::OnDestroy() {
    TamskG::TamskMonoSingleton<HolviLevelMgr>::OnDestroy();
    if (curLevel) engine::Destroy(engine::ObjectHandle(&curLevel->Owner()));
}

}  // namespace CasualGame::Holvi

// Test support for games played under the test host: the packed host bundle and its
// LevelManager scene. Header-only.
#pragma once

#include <filesystem>
#include <memory>

#include <assets/bundle.h>
#include <assets/scene_loading.h>
#include <engine/scene.h>

#include "testhost/level_manager.h"

namespace Drell::TestHost::testing {

// The bundle holding the host scene, the HostDemo Lua game and its level.
inline std::filesystem::path HostBundlePath() {
    return TESTHOST_BUNDLE;
}

// Loads the LevelManager scene from the loaded bundles (newest first) next to the loaded
// scenes and returns its host, or none when no loaded bundle holds the scene. The host's Init
// runs at the next frame, so a test may set its fields first.
inline engine::Handle<LevelManager> LoadHostScene() {
    auto bundles = assets::Bundle::AllLoaded();
    for (auto it = bundles.rbegin(); it != bundles.rend(); ++it) {
        auto scene = (*it)->FindScene("LevelManager");
        if (!scene) continue;
        engine::Scenes::LoadScene(assets::ToEngineScene(scene->Contents(), "LevelManager"),
                                  engine::LoadMode::Additive);
        return engine::FindComponent<LevelManager>(true);
    }
    return {};
}

}  // namespace Drell::TestHost::testing

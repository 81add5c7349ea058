// Registration of the test host's component and its editor fields.
#include <engine/type_registry.h>
#include <ui/rect_layout.h>

#include "testhost/level_manager.h"

namespace Drell::TestHost {

// Registers the UI types and then LevelManager, tying each field name to a member pointer; the
// test fixture runs it before it loads a scene.
void RegisterTestHostTypes() {
    ui::RegisterTypes();
    // The names are plain strings, so renaming a member in C++ leaves its registered name as it
    // was.
    engine::TypeRegistry::Register<LevelManager>("LevelManager")
        .Field("levelNum", &LevelManager::levelNum)
        .Field("levelItem", &LevelManager::levelItem)
        .Field("levelRoot", &LevelManager::levelRoot)
        .Field("CommonBtn", &LevelManager::CommonBtn)
        .Field("backBtn", &LevelManager::backBtn)
        .Field("resetBtn", &LevelManager::resetBtn)
        .Field("commUI", &LevelManager::commUI)
        .Field("commUI1", &LevelManager::commUI1)
        .Field("UseLuaOpen", &LevelManager::UseLuaOpen)
        .Field("MiniGameEnterString", &LevelManager::MiniGameEnterString);
}

}  // namespace Drell::TestHost

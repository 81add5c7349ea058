// BaseMiniConfig: an editor data asset listing mini-games and how each is opened (a Lua entry
// module or an entry class). Read by the host, not by the kit.
#pragma once

#include <assets/asset.h>

#include <string>
#include <vector>

namespace Drell::MiniGameBase {

struct BaseMiniConfigStruct {
    std::string MiniGameName;
    bool UseLuaOpen = true;
    std::string MiniGameEnterNative;
    std::string MiniGameEnterLua;

    // Editor hooks: the entered path becomes its last element without its last extension.
    void OnMiniGameEnterNativeChange();
    void OnMiniGameEnterLuaChange();
};

class BaseMiniConfig : public assets::DataAsset {
public:
    std::vector<BaseMiniConfigStruct> miniGameConfigs;
};

// Registers the kit's component, record and data-asset types with the engine under their own
// names (once; later calls do nothing). Call it before the types are first used.
void RegisterKitTypes();

}  // namespace Drell::MiniGameBase

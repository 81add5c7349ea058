// TamskGamePath: the data asset naming one framework game's folders and keys (held by the root
// registry, set in the editor). Each copy has its own defaults.
#pragma once

#include <assets/asset.h>

#include <string>

#include "tamskg/copies.h"

namespace CasualGame::TamskGShared {

template <class Copy>
class TamskGamePathT : public assets::DataAsset {
public:
    static constexpr const char* Art = "Art";
    static constexpr const char* Data = "Data";
    static constexpr const char* Lua = "Lua";
    static constexpr const char* Mat = "Material";
    static constexpr const char* Other = "Other";
    static constexpr const char* Prefab = "Prefab";
    static constexpr const char* Script = "Script";
    static constexpr const char* Shader = "Shader";

    std::string gameName;
    std::string gamePath;
    std::string artPath;
    std::string dataPath;
    std::string luaPath;
    std::string matPath;
    std::string otherPath;
    std::string prefabPath;
    std::string scriptPath;
    std::string shaderPath;
    std::string PoolReferSo = kIsLuaHost<Copy>
                                  ? "Assets/CasualGame/Sample/Data/PoolReferSo.asset"
                                  : "Assets/CasualGame/Wendmere/Data/PoolReferSo.asset";
    std::string savePath = kIsLuaHost<Copy> ? "Sample_save" : "Wendmere_save";
    std::string FolderPath =
        kIsLuaHost<Copy> ? "Assets/CasualGame/Sample" : "Assets/CasualGame/Wendmere";
    std::string AssetBundlePrefix =
        kIsLuaHost<Copy> ? "casualgame/Sample/" : "casualgame/Wendmere/";
    std::string ShadowHidden =
        kIsLuaHost<Copy> ? "CasualGame/Sample" : "Hidden/CasualGame/Wendmere";
    std::string ShadowUI = kIsLuaHost<Copy> ? "CasualGame/Sample" : "CasualGame/Wendmere";

    // Registers the asset type and its fields under the copy's namespace.
    static void RegisterType();
};

extern template class TamskGamePathT<LuaHostCopy>;
extern template class TamskGamePathT<StandAloneCopy>;

}  // namespace CasualGame::TamskGShared

// TamskGamePath: the data asset naming one framework game's folders and keys (held by the root
// registry, set in the editor). Each copy has its own defaults.
#pragma once

#include <assets/asset.h>

#include <memory>
#include <string>
#include <vector>

#include "tamskg/copies.h"
#include "tamskg/tamsk_plugin.h"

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
    std::vector<std::shared_ptr<TamskPluginT<Copy>>> plugins;

    // Stand-alone copy only.
    static constexpr const char* GameName = "Holvi";
    static constexpr const char* EOPOutlineFill = "Hidden/CasualGame/Holvi/EPO/Fill/";

    // Lua-host copy: the running root's asset when set; otherwise (and in the stand-alone copy)
    // the root registry's asset, kept in _Instance. Without a root registry: a MissingObjectError
    // after the copy's log line.
    static std::shared_ptr<TamskGamePathT> Instance();
    static void Instance(std::shared_ptr<TamskGamePathT> path);
    // Lua-host copy: the asset of the running root registry and its game name (set when the root
    // component is created).
    static const std::shared_ptr<TamskGamePathT>& instance();
    static const std::string& GameNameStatic();
    static void Publish(std::shared_ptr<TamskGamePathT> path);

    // Registers the asset type and its fields under the copy's namespace.
    static void RegisterType();
};

extern template class TamskGamePathT<LuaHostCopy>;
extern template class TamskGamePathT<StandAloneCopy>;

}  // namespace CasualGame::TamskGShared

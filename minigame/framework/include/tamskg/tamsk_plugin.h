// TamskPlugin: the editor's plug-in descriptor asset listed by TamskGamePath: a plug-in's name and
// folder, then a current and a target folder per kind of file. Nothing at run time reads it.
#pragma once

#include <assets/asset.h>

#include <string>

#include "tamskg/copies.h"

namespace CasualGame::TamskGShared {

template <class Copy>
class TamskPluginT : public assets::DataAsset {
public:
    std::string description;
    std::string pluginName;
    std::string pluginPath;
    std::string curArtPath;
    std::string tarArtPath;
    std::string curDataPath;
    std::string tarDataPath;
    std::string curLuaPath;
    std::string tarLuaPath;
    std::string curMatPath;
    std::string tarMatPath;
    std::string curOtherPath;
    std::string tarOtherPath;
    std::string curPrefabPath;
    std::string tarPrefabPath;
    std::string curScriptPath;
    std::string tarScriptPath;
    std::string curShaderPath;
    std::string tarShaderPath;

    // Registers the asset type and its fields under the copy's namespace.
    static void RegisterType();
};

}  // namespace CasualGame::TamskGShared

// TamskLevel (Lua-host copy): a level marker component; the root registry's curSceneLevel and
// curLevel hold such components, set by the Lua scripts.
#pragma once

#include <cstdint>
#include <string>

#include "tamskg/tamsk_mono.h"

namespace CasualGame::lib_Vorlane::TamskG {

class TamskLevel
    : public ::CasualGame::TamskGShared::TamskMonoT<::CasualGame::TamskGShared::LuaHostCopy> {
public:
    std::string levelPrefix = "level";
    int32_t levelIndex = 0;

    // Editor validation; nothing to check.
    void OnValidate() {}
};

}  // namespace CasualGame::lib_Vorlane::TamskG

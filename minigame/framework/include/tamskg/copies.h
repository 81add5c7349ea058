// The framework exists in two copies with the same class names: the Lua-host copy
// (CasualGame::lib_Vorlane) and the stand-alone copy (CasualGame::Holvi). One implementation
// serves both; stateful classes take the copy's tag, so each copy keeps its own state.
#pragma once

#include <type_traits>

namespace CasualGame::TamskGShared {

struct LibVorlaneCopy {};
struct HolviCopy {};

// The copy policies by role.
using LuaHostCopy = LibVorlaneCopy;
using StandAloneCopy = HolviCopy;

template <class Copy>
inline constexpr bool kIsLuaHost = std::is_same_v<Copy, LuaHostCopy>;

// Dotted namespace under which a copy registers its types ("CasualGame.Holvi.TamskG.DelegateMgr").
template <class Copy>
constexpr const char* CopyNamespace() {
    if constexpr (kIsLuaHost<Copy>)
        return "CasualGame.lib_Vorlane.TamskG";
    else
        return "CasualGame.Holvi.TamskG";
}

}  // namespace CasualGame::TamskGShared

// The framework exists in two copies with the same class names: the Lua-host copy
// (CasualGame::lib_Vorlane) and the stand-alone copy (CasualGame::Holvi). One implementation
// serves both; stateful classes take the copy's tag, so each copy keeps its own state.
#pragma once

namespace CasualGame::TamskGShared {

struct LibVorlaneCopy {};
struct HolviCopy {};

}  // namespace CasualGame::TamskGShared

// The kit's part of the Lua export list: IFGame, ILuaSceneObject, GameHelp and SceneObjectComs for
// scripts, and the IFGame / ILuaSceneObject shapes a Lua table converts to.
#pragma once

#include "luabridge/export_list.h"

namespace Drell::MiniGameBase {

void AddKitExports(Lua::ExportList& list);

}  // namespace Drell::MiniGameBase

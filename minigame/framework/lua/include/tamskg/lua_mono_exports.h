// The Lua-host binding's part of the Lua export list: LuaMono, LuaMonoExt and the clip holder.
#pragma once

#include "luabridge/export_list.h"

namespace CasualGame::lib_Vorlane {

void AddLuaMonoExports(Lua::ExportList& list);

}  // namespace CasualGame::lib_Vorlane

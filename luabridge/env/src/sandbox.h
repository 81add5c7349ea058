// Opens the restricted standard libraries and installs the text-only load and module searcher.
#pragma once

#include "luabridge/env_core.h"

namespace Lua::detail {

void OpenSandbox(lua_State* L, EnvCore& core);

}  // namespace Lua::detail

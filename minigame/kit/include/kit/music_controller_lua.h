// Lua surface of MusicController: Native.Drell.MiniGameBase.MusicController, with the PlayFX
// overload whose completion callback is a Lua function called with the clip's length.
#pragma once

#include <luabridge/class_info.h>
#include <luabridge/lua_ref.h>

#include "kit/music_controller.h"

namespace Drell::MiniGameBase {

// PlayFX with a Lua callback; position is a table {x, y, z} (missing parts count as 0).
void PlayFX(MusicController& controller, const std::string& key, const Lua::LuaTable& position,
            const Lua::LuaFunction& callback);

// Needs Lua::RegisterEngineTypes' Component in the same registry.
void RegisterMusicControllerLua(Lua::BindingRegistry& registry);

}  // namespace Drell::MiniGameBase

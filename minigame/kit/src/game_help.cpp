// GameHelp operations that need the Lua manager.
#include "kit/game_help.h"

#include "kit/lua_manager.h"

namespace Drell::MiniGameBase {

// Loads a chunk of Lua text in the Lua manager's environment and returns it as a function; a nil
// env table is passed on as a null pointer, and a missing manager or environment throws LuaError.
Lua::LuaFunction GameHelp::LoadString(const std::string& chunk, const std::string& chunkName,
                                      const Lua::LuaTable& env) {
    LuaManager* manager = LuaManager::Instance();
    auto luaEnv = manager ? manager->GetLuaEnv() : nullptr;
    if (!luaEnv) throw Lua::LuaError("the Lua manager holds no Lua environment");
    return luaEnv->LoadString(chunk, chunkName, env.IsNil() ? nullptr : &env);
}

}  // namespace Drell::MiniGameBase

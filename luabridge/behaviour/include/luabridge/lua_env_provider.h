// The environment Lua behaviours run in. The mini-game Lua manager implements the provider and
// installs it; the bridge below it never depends on the manager.
#pragma once

namespace Lua {

class LuaEnv;

class ILuaEnvProvider {
public:
    virtual ~ILuaEnvProvider() = default;
    // The current environment, or null while there is none.
    virtual LuaEnv* CurrentLuaEnv() = 0;
};

// Installs (or, with null, removes) the provider; main thread only.
void SetLuaEnvProvider(ILuaEnvProvider* provider);
ILuaEnvProvider* GetLuaEnvProvider();

}  // namespace Lua

// The installed Lua environment provider.
#include "luabridge/lua_env_provider.h"

#include "behaviour_calls.h"
#include "engine/log.h"

namespace Lua {
namespace {
// Keeps one pointer to the installed provider for the whole program and hands out its current Lua
// environment, or logs an error and gives null when there is none or it is disposed.
struct ProviderState {
    ILuaEnvProvider* provider = nullptr;
};
ProviderState& State() {
    static ProviderState state;
    return state;
}
}  // namespace

void SetLuaEnvProvider(ILuaEnvProvider* provider) {
    // Stores the bare pointer, so the provider must stay alive while installed; null uninstalls
    // it.
    State().provider = provider;
}
ILuaEnvProvider* GetLuaEnvProvider() {
    return State().provider;
}

LuaEnv* detail::ProvidedEnvOrLog() {
    ILuaEnvProvider* provider = State().provider;
    LuaEnv* env = provider ? provider->CurrentLuaEnv() : nullptr;
    if (!env || env->IsDisposed()) {
        engine::Log::Error("GameLuaBehaviour: the Lua manager holds no Lua environment");
        return nullptr;
    }
    return env;
}

}  // namespace Lua

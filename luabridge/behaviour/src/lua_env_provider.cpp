// The installed Lua environment provider.
#include "luabridge/lua_env_provider.h"

namespace Lua {
namespace {
struct ProviderState {
    ILuaEnvProvider* provider = nullptr;
};
ProviderState& State() {
    static ProviderState state;
    return state;
}
}  // namespace

void SetLuaEnvProvider(ILuaEnvProvider* provider) {
    State().provider = provider;
}
ILuaEnvProvider* GetLuaEnvProvider() {
    return State().provider;
}

}  // namespace Lua

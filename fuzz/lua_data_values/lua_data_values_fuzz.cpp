// Fuzz target: a stored LuaData text read back as one of the wrapped types. The first byte picks
// the type, the rest is the text; a rejected text may only raise LuaDataError.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/log.h"
#include "luabridge/export_list.h"
#include "luabridge/lua_env.h"
#include "tamskg/lua_data.h"
#include "tamskg/lua_mono_exports.h"

namespace {

struct Env {
    Env() {
        engine::Log::SetConsole(false);
        Lua::ExportList exports;
        Lua::AddBridgeExports(exports);
        CasualGame::lib_Vorlane::AddLuaMonoExports(exports);
        auto registry = std::make_shared<Lua::BindingRegistry>();
        exports.RegisterInto(*registry);
        Lua::Binder::Attach(env, registry);
    }
    Lua::LuaEnv env;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Env* shared = new Env();
    using CasualGame::lib_Vorlane::LuaData;
    if (size == 0) return 0;
    const auto& types = LuaData::WrapTypeOrder();
    CasualGame::lib_Vorlane::LuaDeclaredType type{types[data[0] % types.size()], nullptr, "fuzz"};
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    lua_State* L = shared->env.State();
    int top = lua_gettop(L);
    try {
        LuaData::PushJsonValue(L, text, type);
        if (lua_gettop(L) != top + 1) __builtin_trap();
    } catch (const CasualGame::lib_Vorlane::LuaDataError&) {
    }
    lua_settop(L, top);
    return 0;
}

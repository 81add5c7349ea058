// Environment start-up: LuaEnv with its libraries, every registration scripts see (the bridge's
// export groups, the kit's and the framework's), a loader and a first require, against
// luaL_newstate + luaL_openlibs with the same require done through package.preload. Prints RESULT.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "engine/log.h"
#include "engine/testing/engine_fixture.h"
#include "kit/kit_exports.h"
#include "luabridge/binder.h"
#include "luabridge/export_list.h"
#include "luabridge/lua_env.h"
#include "tamskg/lua_mono_exports.h"

namespace {

constexpr int kStarts = 300;
constexpr int kRounds = 7;
// Both sides compile this same text, so the cost of parsing the module falls on each of them
// alike.
constexpr const char* kModule = "local M = {} function M.f(x) return x + 1 end return M";

using Clock = std::chrono::steady_clock;

// The environment is a local of the loop body, so its destruction is inside the timing, just as
// lua_close is on the bare side. The result is the mean in microseconds over 300 starts.
double OurStartUs(const std::shared_ptr<const Lua::BindingRegistry>& registry) {
    auto t0 = Clock::now();
    for (int i = 0; i < kStarts; ++i) {
        Lua::LuaEnv env;
        Lua::Binder::Attach(env, registry);
        // Answers only for "entry". An empty optional tells the caller that this loader has no
        // source for the name.
        env.AddLoader([](std::string& name) -> std::optional<std::string> {
            if (name == "entry") return std::string(kModule);
            return std::nullopt;
        });
        env.DoString("return require('entry').f(1)", "start");
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / kStarts;
}

// Runs when require finds "entry" in the preload table. It compiles the text, calls the chunk and
// returns the module table it leaves on the stack. Mode "t" accepts source text only.
int PreloadEntry(lua_State* L) {
    luaL_loadbufferx(L, kModule, std::char_traits<char>::length(kModule), "@entry", "t");
    lua_call(L, 0, 1);
    return 1;
}

double BareStartUs() {
    auto t0 = Clock::now();
    for (int i = 0; i < kStarts; ++i) {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        // Fetches the registry table that also serves as package.preload. lua_setfield consumes
        // the function, and the pop after it removes the table.
        luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
        lua_pushcfunction(L, PreloadEntry);
        lua_setfield(L, -2, "entry");
        lua_pop(L, 1);
        luaL_dostring(L, "return require('entry').f(1)");
        lua_close(L);
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / kStarts;
}

}  // namespace

int main() {
    engine::Log::SetConsole(false);
    engine::testing::EngineFixture engine;
    // Descriptions are built once per process; each environment attaches them.
    Lua::ExportList exports;
    Lua::AddBridgeExports(exports);
    Drell::MiniGameBase::AddKitExports(exports);
    CasualGame::lib_Vorlane::AddLuaMonoExports(exports);
    auto registry = std::make_shared<Lua::BindingRegistry>();
    // The registry is filled before the first timed start, so the measured part includes attaching
    // it but not building it.
    exports.RegisterInto(*registry);
    double ours = 1e18, bare = 1e18;
    // The two sides alternate within each round, so a slow spell of the machine is less likely to
    // fall on one of them alone.
    for (int r = 0; r < kRounds; ++r) {
        ours = std::min(ours, OurStartUs(registry));
        bare = std::min(bare, BareStartUs());
    }
    std::printf("RESULT env_start_us %.2f\n", ours);
    std::printf("RESULT bare_lua_start_us %.2f\n", bare);
    std::printf("RESULT ratio_env_start_vs_bare_lua %.3f\n", ours / bare);
    return 0;
}

// InitLua of 1,000 components with 10 declared fields (vectors, colours, numbers, texts and
// references) against pushing the same pre-parsed values with lua_setfield. Prints RESULT.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "luabridge/binder.h"
#include "luabridge/export_list.h"
#include "luabridge/lua_env.h"
#include "tamskg/lua_data.h"
#include "tamskg/lua_mono_exports.h"

namespace {

using CasualGame::lib_Vorlane::LuaData;
using Clock = std::chrono::steady_clock;

constexpr int kComponents = 1000;
constexpr int kRounds = 7;

// The script reads Native while it runs, so it can be executed only once the registry is attached
// to the environment. The ten names in _DefineList match the keys filled in for each component
// below. Instances start as empty tables, so nothing is preset before the timed writes.
constexpr const char* kClass = R"(
    local T, E = Native.CasualGame.lib_Vorlane.LuaTypes, Native.Engine
    Unit = { _DefineList = {
        { name = "pos", type = E.Vector3 }, { name = "dir", type = E.Vector2 },
        { name = "tint", type = E.Color }, { name = "speed", type = T.Float },
        { name = "hp", type = T.Int32 }, { name = "title", type = T.String },
        { name = "alive", type = T.Bool }, { name = "bounds", type = E.Vector4 },
        { name = "target", type = E.SceneObject }, { name = "home", type = E.SceneObject } } }
    Unit.__index = Unit
    function NewUnits(n) local t = {} for i = 1, n do t[i] = setmetatable({}, Unit) end return t end
)";

// Builds the instances in Lua, passes them over through the global "units" and returns one handle
// for each. A second call replaces the global, while handles from the first remain with the
// caller.
std::vector<Lua::LuaTable> NewUnits(Lua::LuaEnv& env) {
    lua_State* L = env.State();
    env.DoString("units = NewUnits(" + std::to_string(kComponents) + ")");
    lua_getglobal(L, "units");
    std::vector<Lua::LuaTable> out;
    for (int i = 1; i <= kComponents; ++i) {
        // Lua arrays start at 1. Each element is pushed above the units table, captured by the
        // handle and popped, so index -1 names the units table again on the next turn.
        lua_rawgeti(L, -1, i);
        out.emplace_back(L, -1);
        lua_pop(L, 1);
    }
    // Drops the units table itself, leaving the Lua stack as it was on entry.
    lua_pop(L, 1);
    return out;
}

}  // namespace

int main() {
    engine::Log::SetConsole(false);
    engine::testing::EngineFixture engine;
    Lua::ExportList exports;
    Lua::AddBridgeExports(exports);
    CasualGame::lib_Vorlane::AddLuaMonoExports(exports);
    auto registry = std::make_shared<Lua::BindingRegistry>();
    // The export groups are gathered first and registered together, and this comes before Attach
    // so that the class script finds its types.
    exports.RegisterInto(*registry);
    Lua::LuaEnv env;
    Lua::Binder::Attach(env, registry);
    env.DoString(kClass);

    engine::ObjectHandle target = engine::SceneObject::Create("target");
    engine::ObjectHandle home = engine::SceneObject::Create("home");
    std::vector<LuaData*> data;
    for (int i = 0; i < kComponents; ++i) {
        engine::ObjectHandle o = engine::SceneObject::Create("unit");
        LuaData* d = o->AddComponent<LuaData>().Get();
        // Two references here and eight texts below make up the ten declared fields. All
        // components point at the same two objects.
        d->SerializedObjValues = {{"target", target.Get()}, {"home", home.Get()}};
        // The values are held as text, so InitLua has to turn each into its declared type, such as
        // "2.5" into a number. The comparison loop starts from values that are already typed, and
        // that conversion is part of what the ratio shows.
        d->SerializedValues = {{"pos", "(1.00, 2.00, 3.00)"},
                               {"dir", "(0.50, -1.00)"},
                               {"tint", "RGBA(1.000, 0.500, 0.000, 1.000)"},
                               {"speed", "2.5"},
                               {"hp", "100"},
                               {"title", "ogre"},
                               {"alive", "True"},
                               {"bounds", "(1.00, 2.00, 3.00, 4.00)"}};
        data.push_back(d);
    }
    lua_State* L = env.State();
    double inject = 1e18, raw = 1e18;
    for (int r = 0; r < kRounds; ++r) {
        // New instances every round, since writing to a table that already has the keys would skip
        // the cost of growing it.
        auto instances = NewUnits(env);
        lua_gc(L, LUA_GCCOLLECT);  // both sides start from a collected heap
        auto t0 = Clock::now();
        for (int i = 0; i < kComponents; ++i) data[i]->InitLua(instances[i]);
        inject = std::min(inject, std::chrono::duration<double>(Clock::now() - t0).count());

        // The same values, already typed, set straight onto fresh instances.
        auto plain = NewUnits(env);
        // Built before the clock restarts, so the raw side is charged for pushing these values and
        // not for constructing them.
        const engine::Vector3 pos{1, 2, 3};
        const engine::Vector2 dir{0.5f, -1};
        const engine::Color tint{1, 0.5f, 0, 1};
        const engine::Vector4 bounds{1, 2, 3, 4};
        // Collects what the injection and the new instances left behind, so that garbage is not
        // paid for within the raw timing.
        lua_gc(L, LUA_GCCOLLECT);
        t0 = Clock::now();
        for (int i = 0; i < kComponents; ++i) {
            // The instance stays on the stack while its fields are set. Each push puts the value
            // on top with the table at -2, and lua_setfield pops the value, so the single pop at
            // the end balances the loop.
            plain[i].PushTo(L);
            Lua::Push(L, pos);
            lua_setfield(L, -2, "pos");
            Lua::Push(L, dir);
            lua_setfield(L, -2, "dir");
            Lua::Push(L, tint);
            lua_setfield(L, -2, "tint");
            lua_pushnumber(L, 2.5);
            lua_setfield(L, -2, "speed");
            lua_pushinteger(L, 100);
            lua_setfield(L, -2, "hp");
            lua_pushliteral(L, "ogre");
            lua_setfield(L, -2, "title");
            lua_pushboolean(L, 1);
            lua_setfield(L, -2, "alive");
            Lua::Push(L, bounds);
            lua_setfield(L, -2, "bounds");
            // References go through the bridge's own object push, since a plain Lua setter has no
            // form for an engine object.
            Lua::detail::PushEngineObject(L, target.Get(), typeid(engine::EngineObject));
            lua_setfield(L, -2, "target");
            Lua::detail::PushEngineObject(L, home.Get(), typeid(engine::EngineObject));
            lua_setfield(L, -2, "home");
            lua_pop(L, 1);
        }
        raw = std::min(raw, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    // Times are kept in seconds and cover all 1,000 components, so a printed 1.000 ms means one
    // microsecond per component.
    std::printf("RESULT inject_ms %.3f\n", inject * 1e3);
    std::printf("RESULT raw_set_ms %.3f\n", raw * 1e3);
    std::printf("RESULT ratio_inject_vs_raw_set %.3f\n", inject / raw);
    return 0;
}

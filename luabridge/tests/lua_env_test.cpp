// LuaEnv: chunks, path lookup, loaders, references across Dispose, refused dispose while running.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "luabridge/lua_env.h"

namespace {

// LUA_FIXTURES is a string macro that has to be defined by the build. A file that cannot be opened
// gives an empty string, not an error, and the test that loads it would then fail when it reads
// m.value.
std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(LUA_FIXTURES) + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(LuaEnv, DoStringReturnsResultsAndPathLookupWalksNestedTables) {
    Lua::LuaEnv env;
    auto results = env.DoString("a = { b = { c = 42, name = 'x' } } return 1, 'two'", "setup");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].As<int>(), 1);
    EXPECT_EQ(results[1].As<std::string>(), "two");
    EXPECT_EQ(env.Get<int>("a.b.c"), 42);
    // A path can start from any table, not just from the environment: "b.name" is resolved inside
    // a.
    EXPECT_EQ(env.Global().Get<Lua::LuaTable>("a").Get<std::string>("b.name"), "x");
    // Missing steps give nil: empty references and none, never a crash.
    EXPECT_TRUE(env.Get<Lua::LuaTable>("a.missing.deeper").IsNil());
    EXPECT_FALSE(env.Get<std::optional<int>>("nothing.here").has_value());
    EXPECT_TRUE(env.Get<Lua::LuaRef>("a.b.c.d").IsNil());  // a number has no fields
    // The value exists but is the string 'x'. A wrong type throws, unlike a missing value read as
    // an optional or a reference.
    EXPECT_THROW(env.Get<int>("a.b.name"), Lua::LuaTypeError);
}

TEST(LuaEnv, ErrorsCarryMessageAndTraceback) {
    Lua::LuaEnv env;
    try {
        env.DoString("local function f() error('boom') end f()", "failing");
        FAIL() << "no error";
    } catch (const Lua::LuaError& e) {
        std::string what = e.what();
        EXPECT_NE(what.find("boom"), std::string::npos);
        // The second argument of DoString becomes the chunk name that Lua puts in front of the
        // message, followed by the line within the chunk.
        EXPECT_NE(what.find("[string \"failing\"]:1"), std::string::npos);
        EXPECT_NE(what.find("stack traceback"), std::string::npos);
    }
    // Text that does not compile gives the same exception type as an error at run time, from
    // DoString and LoadString alike.
    EXPECT_THROW(env.DoString("this is not lua"), Lua::LuaError);
    EXPECT_THROW(env.LoadString("x = "), Lua::LuaError);
    // The stack is left as it was.
    EXPECT_EQ(lua_gettop(env.State()), 0);
}

TEST(LuaEnv, FunctionsAndTablesCallAndSet) {
    Lua::LuaEnv env;
    env.DoString("function add(a, b) return a + b end t = {}");
    auto add = env.Get<Lua::LuaFunction>("add");
    EXPECT_EQ(add.Call<int>(2, 3), 5);
    EXPECT_EQ(add.Call<double>(0.5, 0.25), 0.75);
    auto t = env.Get<Lua::LuaTable>("t");
    t.Set("k", std::string("v"));
    t.Set("n", 7);
    // 7 is stored as an integer, so it is joined as "7" and not "7.0".
    EXPECT_EQ(env.DoString("return t.k .. t.n")[0].As<std::string>(), "v7");
    EXPECT_THROW(add.Call<int>("x", 1), Lua::LuaError);
}

TEST(LuaEnv, ChunkEnvironmentReplacesGlobals) {
    Lua::LuaEnv env;
    env.DoString("sandbox = { y = 5 }");
    auto sandbox = env.Get<Lua::LuaTable>("sandbox");
    // Global reads and writes of this chunk go to sandbox: y is 5 there, so x becomes 10 in
    // sandbox, and the real globals stay without an x.
    env.DoString("x = y * 2", "inside", &sandbox);
    EXPECT_EQ(sandbox.Get<int>("x"), 10);
    EXPECT_TRUE(env.Get<Lua::LuaRef>("x").IsNil());
}

TEST(LuaEnv, RequireUsesLoadersInOrderAndNamesTheChunk) {
    Lua::LuaEnv env;
    std::vector<std::string> asked;
    // An empty optional means "not mine", and the next loader is asked.
    env.AddLoader([&](std::string& name) -> std::optional<std::string> {
        asked.push_back("first:" + name);
        return std::nullopt;
    });
    env.AddLoader([&](std::string& name) -> std::optional<std::string> {
        // Recorded before name is changed below, so the list shows the name as the script asked
        // for it.
        asked.push_back("second:" + name);
        if (name == "game.mod") {
            // The name comes in by reference, and the loader replaces it with the path that the
            // chunk is to be known by.
            name = "Lua/game/mod.lua";
            return ReadFixture("mod.lua");
        }
        return std::nullopt;
    });
    auto r = env.DoString("local m = require('game.mod') return m.value, require('game.mod') == m");
    EXPECT_EQ(r[0].As<int>(), 99);
    EXPECT_TRUE(r[1].As<bool>());
    // Two entries show that the second require of game.mod was answered from the loaded modules
    // without asking a loader. The check has to come before the missing module, which asks both
    // loaders again.
    EXPECT_EQ(asked, (std::vector<std::string>{"first:game.mod", "second:game.mod"}));
    try {
        env.DoString("require('missing.mod')");
        FAIL();
    } catch (const Lua::LuaError& e) {
        EXPECT_NE(std::string(e.what()).find("no loader has module 'missing.mod'"),
                  std::string::npos);
    }
}

TEST(LuaEnv, LoaderExceptionBecomesLuaError) {
    Lua::LuaEnv env;
    env.AddLoader([](std::string&) -> std::optional<std::string> {
        throw std::runtime_error("disk on fire");
    });
    // The exception must reach the script as an ordinary Lua error, so pcall catches it and gets
    // its text.
    auto r = env.DoString("return pcall(require, 'x')");
    EXPECT_FALSE(r[0].As<bool>());
    EXPECT_NE(r[1].As<std::string>().find("disk on fire"), std::string::npos);
}

// Each kind of reference after Dispose: use throws, destruction touches nothing.
TEST(LuaEnv, ReferencesAfterDisposeThrowAndReleaseSafely) {
    // Held by pointer so that the environment object itself can be destroyed while the references
    // below are still in scope.
    auto env = std::make_unique<Lua::LuaEnv>();
    env->DoString("t = { 1, 2 } function f() return 1 end v = 'text'");
    Lua::LuaTable table = env->Get<Lua::LuaTable>("t");
    Lua::LuaFunction fn = env->Get<Lua::LuaFunction>("f");
    Lua::LuaRef value = env->Get<Lua::LuaRef>("v");
    Lua::LuaTable global = env->Global();
    Lua::LuaFunction copy = fn;
    env->Dispose();
    EXPECT_TRUE(env->IsDisposed());
    EXPECT_FALSE(fn.IsAlive());
    EXPECT_THROW(fn.Call<int>(), Lua::LuaEnvDisposedError);
    EXPECT_THROW(table.Get<int>("1"), Lua::LuaEnvDisposedError);
    EXPECT_THROW(table.Set("x", 1), Lua::LuaEnvDisposedError);
    EXPECT_THROW(value.As<std::string>(), Lua::LuaEnvDisposedError);
    EXPECT_THROW(global.Length(), Lua::LuaEnvDisposedError);
    EXPECT_THROW(env->DoString("return 1"), Lua::LuaEnvDisposedError);
    // Moving and copying a reference must still work after Dispose; only its use throws.
    Lua::LuaFunction moved = std::move(copy);
    Lua::LuaFunction copied = moved;
    EXPECT_THROW(copied.Call(), Lua::LuaEnvDisposedError);
    env.reset();  // references outlive the environment object too
    EXPECT_THROW(table.Length(), Lua::LuaEnvDisposedError);
}

TEST(LuaEnv, DisposeIsRefusedWhileLuaRuns) {
    Lua::LuaEnv env;
    lua_State* L = env.State();
    // The lambda may capture nothing if it is to convert to a lua_CFunction, so the environment
    // travels as an upvalue.
    lua_pushlightuserdata(L, &env);
    lua_pushcclosure(
        L,
        [](lua_State* L) -> int {
            auto* self = static_cast<Lua::LuaEnv*>(lua_touserdata(L, lua_upvalueindex(1)));
            bool refused = false;
            try {
                // A call into Lua is in progress here, so Dispose has to throw and leave the state
                // open for the rest of the script.
                self->Dispose();
            } catch (const Lua::LuaError&) {
                refused = true;
            }
            lua_pushboolean(L, refused);
            return 1;
        },
        1);
    lua_setglobal(L, "tryDispose");
    EXPECT_TRUE(env.DoString("return tryDispose()")[0].As<bool>());
    // The refused attempt must leave the environment intact, so that the Dispose below succeeds
    // once nothing is running.
    EXPECT_FALSE(env.IsDisposed());
    EXPECT_FALSE(env.IsRunning());
    env.Dispose();
    EXPECT_TRUE(env.IsDisposed());
}

TEST(LuaEnv, ReleasedReferencesFreeTheirValues) {
    Lua::LuaEnv env;
    // Clears garbage left from start-up, so that the baseline counts only live memory.
    env.FullGc();
    size_t before = env.MemoryBytes();
    {
        std::vector<Lua::LuaTable> held;
        for (int i = 0; i < 200; ++i)
            held.push_back(env.DoString("return { string.rep('x', 100) }")[0].As<Lua::LuaTable>());
        env.FullGc();
        // Lua keeps strings of this length as separate copies, so 200 tables with 100 characters
        // each hold more than 20000 bytes.
        EXPECT_GT(env.MemoryBytes(), before + 20000);
    }
    // The vector is gone, so this collection can free the tables if their references were
    // released. Had they been kept, memory would stay far above the 4096 bytes of slack.
    env.FullGc();
    EXPECT_LT(env.MemoryBytes(), before + 4096);
    env.Tick();
}

}  // namespace

// LuaSandbox: what downloaded scripts can and cannot reach.
#include <gtest/gtest.h>

#include "engine/log.h"
#include "luabridge/lua_env.h"

namespace {

// Runs short Lua scripts in a LuaEnv and judges the sandbox by what they return, throw or log. The
// table-driven test asks each script for one boolean. The next test takes a chunk made by
// string.dump inside Lua and feeds it back through DoString and through a module loader. The last
// test reads print's output from a log capture that must exist before the script runs.
struct SandboxCase {
    const char* script;  // returns a boolean: true when the sandbox holds
};

TEST(LuaSandbox, RestrictedLibrariesAreAbsent) {
    const SandboxCase cases[] = {
        {"return io == nil"},
        {"return dofile == nil and loadfile == nil"},
        {"return package.loadlib == nil and package.searchpath == nil"},
        {"return #package.searchers == 2"},
        {"return package.loaded.io == nil"},
        {"return os.execute == nil and os.remove == nil and os.rename == nil and os.exit == nil"},
        {"return os.getenv == nil and os.tmpname == nil"},
        {"return package.loaded.os == os"},
        {"return debug.getinfo == nil and debug.sethook == nil and debug.getregistry == nil"},
        {"return debug.setmetatable == nil and debug.upvalueid == nil"},
        // Kept
        {"return type(os.clock()) == 'number' and type(os.time()) == 'number'"},
        {"return type(os.date('%Y')) == 'string' and os.difftime(2, 1) == 1"},
        {"return type(debug.traceback('x')) == 'string'"},
        {"return coroutine.wrap(function() coroutine.yield(3) end)() == 3"},
        {"return utf8.len('\\u{4e2d}') == 1 and math.floor(2.5) == 2"},
        {"return table.concat({ 'a', 'b' }, ',') == 'a,b' and string.format('%d', 3) == '3'"},
        {"return select(2, pcall(require, 'io')):find('no loader has module') ~= nil"},
        {"return load('return 1 + 1')() == 2"},
        {"local e = { x = 4 } return load('return x', 'c', 'b', e)() == 4"},
        // Precompiled chunks are refused everywhere, whatever mode is asked for.
        {"local f, err = load(string.dump(function() return 1 end)) "
         "return f == nil and err:find('attempt to load a binary chunk') ~= nil"},
        {"local f = load(string.dump(function() return 1 end), 'x', 'b') return f == nil"},
        {"local parts = { string.dump(function() end) } local i = 0 "
         "local f = load(function() i = i + 1 return parts[i] end) return f == nil"},
    };
    for (const auto& c : cases) {
        // A new environment for each case, so globals or library changes left by one script cannot
        // affect the next.
        Lua::LuaEnv env;
        bool held = false;
        try {
            held = env.DoString(c.script, "case")[0].As<bool>();
        } catch (const std::exception& e) {
            // A script that raises is recorded as a failure with its text, and the loop goes on to
            // the remaining cases.
            ADD_FAILURE() << c.script << ": " << e.what();
            continue;
        }
        EXPECT_TRUE(held) << c.script;
    }
}

TEST(LuaSandbox, BinaryChunksAreRefusedFromCxxAndModules) {
    Lua::LuaEnv env;
    std::string binary =
        env.DoString("return string.dump(function() return 7 end)")[0].As<std::string>();
    EXPECT_THROW(env.DoString(binary), Lua::LuaError);
    env.AddLoader([&](std::string&) -> std::optional<std::string> { return binary; });
    // pcall turns the refusal into two results, false and the message, so both can be checked
    // without a C++ exception.
    auto r = env.DoString("return pcall(require, 'bin')");
    EXPECT_FALSE(r[0].As<bool>());
    EXPECT_NE(r[1].As<std::string>().find("binary chunk"), std::string::npos);
}

TEST(LuaSandbox, PrintGoesToTheEngineLog) {
    engine::LogCapture log;
    Lua::LuaEnv env;
    env.DoString("print('hello', 3, nil)");
    // Arguments are joined by tabs, and the trailing nil is printed rather than dropped.
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "hello\t3\tnil"));
}

}  // namespace

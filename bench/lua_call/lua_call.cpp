// Member call benchmark: o:Add(i) on a bound class with fields (checked receiver and argument,
// __index a C function looking in the methods first), against the same call on a userdata whose
// __index is a plain table holding an unchecked lua_CFunction. Prints RESULT lines.
// "bench_lua_call bound|raw|field N" runs one loop of N calls (field: reads of o.total) once and
// prints nothing, for instruction counts (the difference of two N over their difference is the
// cost of one call).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/log.h"
#include "luabridge/binder.h"

namespace {

constexpr int kCalls = 2'000'000;
constexpr int kRounds = 7;

struct Accumulator {
    int64_t total = 0;
    int64_t step = 1;
    int64_t Add(int64_t n) { return total += n * step; }
};

int RawAdd(lua_State* L) {
    auto* a = static_cast<Accumulator*>(lua_touserdata(L, 1));
    lua_pushinteger(L, a->Add(lua_tointeger(L, 2)));
    return 1;
}

double TimeLoop(Lua::LuaEnv& env, const Lua::LuaFunction& loop) {
    auto t0 = std::chrono::steady_clock::now();
    loop.Call(kCalls);
    auto t1 = std::chrono::steady_clock::now();
    (void)env;
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / kCalls;
}

}  // namespace

int main(int argc, char** argv) {
    engine::Log::SetConsole(false);
    Lua::LuaEnv env;
    auto registry = std::make_shared<Lua::BindingRegistry>();
    registry->Class<Accumulator>("Bench.Accumulator")
        .Method<&Accumulator::Add>("Add")
        .Field("total", &Accumulator::total)
        .Field("step", &Accumulator::step);
    Lua::Binder::Attach(env, registry);
    lua_State* L = env.State();

    Lua::Push(L, Accumulator{});
    lua_setglobal(L, "bound");

    auto* raw = static_cast<Accumulator*>(lua_newuserdatauv(L, sizeof(Accumulator), 0));
    new (raw) Accumulator();
    lua_createtable(L, 0, 1);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, RawAdd);
    lua_setfield(L, -2, "Add");
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "raw");

    auto make = [&](const char* name, const char* body = "o:Add(i)") {
        std::string text = std::string("local o = ") + name +
                           " return function(n) for i = 1, n do " + body + " end end";
        return env.DoString(text, name)[0].As<Lua::LuaFunction>();
    };
    Lua::LuaFunction boundLoop = make("bound");
    Lua::LuaFunction rawLoop = make("raw");

    if (argc == 3) {
        const std::string which = argv[1];
        Lua::LuaFunction loop = which == "raw"     ? rawLoop
                                : which == "field" ? make("bound", "local _ = o.total")
                                                   : boundLoop;
        loop.Call(std::atoi(argv[2]));
        return 0;
    }

    double ours = 1e18, base = 1e18;
    for (int r = 0; r < kRounds; ++r) {
        ours = std::min(ours, TimeLoop(env, boundLoop));
        base = std::min(base, TimeLoop(env, rawLoop));
    }
    std::printf("RESULT member_call_ns %.2f\n", ours);
    std::printf("RESULT raw_call_ns %.2f\n", base);
    std::printf("RESULT ratio_member_call_vs_raw %.3f\n", ours / base);
    return 0;
}

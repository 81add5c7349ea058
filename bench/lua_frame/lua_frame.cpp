// Frame benchmark: 1,000 GameLuaBehaviour in table mode (Update bound to a Lua table) and 1,000
// C++ components doing the same work, through the engine's frame loop, in the same run. Counts
// heap allocations (C++ operator new and the Lua allocator) per steady-state frame. Prints RESULT.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "luabridge/binder.h"
#include "luabridge/engine_types.h"
#include "luabridge/game_lua_behaviour.h"
#include "luabridge/lua_env_provider.h"

namespace {
// Constant-initialised, so it is ready even for allocations made while other globals are being
// constructed. Relaxed order is enough because the counter guards no other data.
std::atomic<size_t> g_news{0};
}

// Replaces the global allocator for the whole program, and the default array form forwards here
// too. A request for zero bytes asks malloc for one, since malloc(0) may return null and that
// would be mistaken for failure.
void* operator new(size_t n) {
    g_news.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Memory comes from malloc above, so both this and the sized form must hand it to free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace {

constexpr int kObjects = 1000;
constexpr int kWarmup = 20;
constexpr int kFrames = 200;

class Counter : public engine::Component {
public:
    int64_t count = 0;
    int64_t step = 1;

protected:
    // Matches Mover:Update in the script, with the step read from a field in both, so the
    // difference between the two lies in the dispatch and the Lua execution.
    void Update() override { count = count + step; }
};

// Holds a plain pointer and does not own the environment, which therefore has to outlive its use
// here.
struct Provider : Lua::ILuaEnvProvider {
    Lua::LuaEnv* env = nullptr;
    Lua::LuaEnv* CurrentLuaEnv() override { return env; }
};

// Runs the frames as one block and returns the mean in microseconds per frame.
double FrameUs(int frames) {
    auto t0 = std::chrono::steady_clock::now();
    engine::Engine::RunFrames(frames);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
               .count() /
           frames;
}

}  // namespace

int main() {
    engine::Log::SetConsole(false);
    engine::testing::EngineFixture fixture;
    GameLuaBehaviour::RegisterType();
    engine::TypeRegistry::Register<Counter>("BenchCounter");
    auto registry = std::make_shared<Lua::BindingRegistry>();
    Lua::RegisterEngineTypes(*registry);
    GameLuaBehaviour::RegisterLua(*registry);
    Lua::LuaEnv env;
    Lua::Binder::Attach(env, registry);
    Provider provider;
    provider.env = &env;
    // Installed before any behaviour is created or bound, so that code asking the provider for an
    // environment gets this one.
    Lua::SetLuaEnvProvider(&provider);
    env.DoString(
        "Mover = {} Mover.__index = Mover "
        "function Mover.new() return setmetatable({ count = 0, step = 1 }, Mover) end "
        "function Mover:Update(c) self.count = self.count + self.step end");
    auto make = env.Get<Lua::LuaFunction>("Mover.new");

    // Lua behaviours first, timed alone; then the C++ ones alone.
    std::vector<engine::ObjectHandle> luaObjects, cppObjects;
    for (int i = 0; i < kObjects; ++i) {
        auto o = engine::SceneObject::Create("lua");
        auto b = o->AddComponent<GameLuaBehaviour>();
        b->isStaticType = false;
        b->isUpdate = true;
        // Each behaviour receives its own table from Mover.new, so the counts are separate and
        // only the methods are shared through the metatable.
        b->BindLuaTable(make.Call<Lua::LuaRef>());
        luaObjects.push_back(o);
    }
    // Warm-up frames let first-time work and its allocations happen before the counters are read.
    engine::Engine::RunFrames(kWarmup);
    size_t news0 = g_news.load(), lua0 = env.AllocationCount();
    double luaUs = 1e18;
    // Five blocks of 40 frames, of which the fastest is kept. The allocation count spans all five,
    // hence the later division by 200.
    for (int r = 0; r < 5; ++r) luaUs = std::min(luaUs, FrameUs(kFrames / 5));
    size_t news = g_news.load() - news0, luaAllocs = env.AllocationCount() - lua0;
    // Switched off and not destroyed, so their updates stay out of the C++ timing while the
    // objects still exist.
    for (auto& o : luaObjects) o->SetActive(false);

    for (int i = 0; i < kObjects; ++i) {
        auto o = engine::SceneObject::Create("cpp");
        o->AddComponent<Counter>();
        cppObjects.push_back(o);
    }
    engine::Engine::RunFrames(kWarmup);
    double cppUs = 1e18;
    for (int r = 0; r < 5; ++r) cppUs = std::min(cppUs, FrameUs(kFrames / 5));

    std::printf("RESULT lua_frame_us %.2f\n", luaUs);
    std::printf("RESULT cpp_frame_us %.2f\n", cppUs);
    // Sums C++ and Lua allocations from the Lua phase alone. A value of 0.005 would be a single
    // allocation in the 200 frames.
    std::printf("RESULT allocs_per_frame %.3f\n", double(news + luaAllocs) / kFrames);
    std::printf("RESULT ratio_lua_vs_cpp_frame %.3f\n", luaUs / cppUs);
    // The provider and the environment are locals of main, so the global pointer is cleared before
    // they go out of scope.
    Lua::SetLuaEnvProvider(nullptr);
    return 0;
}

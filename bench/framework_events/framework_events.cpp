// Event bus benchmark: FireAction and Fire<int> to 8 subscribers beside calling the same 8
// callbacks directly, and the heap allocations per firing.
// Prints RESULT lines; the last is the main ratio.
#include <bench/alloc_counter.h>
#include <engine/engine.h>
#include <engine/scene.h>
#include <tamskg/tamskg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

using namespace CasualGame::Holvi::TamskG;
using Clock = std::chrono::steady_clock;

// Subscribes eight counters to an event bus, once under a name and once by the int type, and keeps
// the same callbacks for direct calls. Each round times four passes: both kinds of firing, then
// both kinds of direct call. The fastest passes give the ratio, and the hit total of the first
// counter is checked before printing.
constexpr int kSubscribers = 8;
constexpr int kFires = 200000;
constexpr int kRounds = 7;

class Counter : public TamskMono {
public:
    long hits = 0;
    void OnTick() { ++hits; }
    void OnValue(int v) { hits += v; }
};

double NsPer(Clock::duration d, double n) {
    return std::chrono::duration<double, std::nano>(d).count() / n;
}

}  // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() / "bench_framework_events";
    std::filesystem::create_directories(dir);
    engine::EngineOptions options;
    options.data_dir = dir;
    engine::Engine::Initialize(options);

    engine::ObjectHandle root_object = engine::SceneObject::Create("Root");
    TamskGame* root = root_object->AddComponent<TamskGame>().Get();
    // Comes before AddMgr, a static call that is given no root of its own.
    root->SetAsInstance();
    DelegateMgr* bus = TamskGame::AddMgr<DelegateMgr>();

    std::vector<Counter*> counters;
    std::vector<engine::Callback<void()>> ticks;
    std::vector<engine::Callback<void(int)>> values;
    for (int i = 0; i < kSubscribers; ++i) {
        Counter* c = engine::SceneObject::Create("sub")->AddComponent<Counter>().Get();
        counters.push_back(c);
        // One callback serves both the bus and the direct loop, so both sides run the same target
        // and differ only in dispatch.
        ticks.push_back(engine::Callback<void()>::Bind(c, &Counter::OnTick));
        values.push_back(engine::Callback<void(int)>::Bind(c, &Counter::OnValue));
        bus->SubAcion(*c, ticks.back(), "Tick");
        bus->Sub<int>(*c, values.back());
    }

    double fire_action = 1e30, fire_int = 1e30, direct_action = 1e30, direct_int = 1e30;
    long allocations = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The count spans the two bus passes only; the direct calls come after it is read again.
        const long before = bench::Allocations();
        auto t0 = Clock::now();
        for (int i = 0; i < kFires; ++i) bus->FireAction("Tick");
        auto t1 = Clock::now();
        // The value cycles through 0, 1, 2 and 3, adding 6 to each counter per four firings.
        for (int i = 0; i < kFires; ++i) bus->Fire<int>(i & 3);
        auto t2 = Clock::now();
        // Keeps the worst round, unlike the timings, which keep the best.
        allocations = std::max(allocations, bench::Allocations() - before);
        for (int i = 0; i < kFires; ++i)
            for (auto& t : ticks) t();
        auto t3 = Clock::now();
        for (int i = 0; i < kFires; ++i)
            for (auto& v : values) v(i & 3);
        auto t4 = Clock::now();
        fire_action = std::min(fire_action, NsPer(t1 - t0, kFires));
        fire_int = std::min(fire_int, NsPer(t2 - t1, kFires));
        direct_action = std::min(direct_action, NsPer(t3 - t2, kFires));
        direct_int = std::min(direct_int, NsPer(t4 - t3, kFires));
    }
    const long expected = 2L * kFires * kRounds;
    // Ticks give 2 * 200,000 * 7 = 2,800,000 hits, the factor 2 standing for bus and direct
    // passes. Values add 2 * 50,000 * 6 * 7 = 4,200,000, so the total is 7,000,000. The formula
    // needs kFires to be a multiple of 4.
    if (counters.front()->hits != expected + 2L * (kFires / 4) * 6 * kRounds) {
        std::fprintf(stderr, "framework_events: a subscriber missed a firing\n");
        return 1;
    }
    engine::Engine::Shutdown();
    std::filesystem::remove_all(dir);

    // Reports the less favourable of the two event kinds.
    const double ratio = std::max(fire_action / direct_action, fire_int / direct_int);
    std::printf("RESULT subscribers %d\n", kSubscribers);
    std::printf("RESULT fire_action_ns %.3f\n", fire_action);
    std::printf("RESULT direct_action_ns %.3f\n", direct_action);
    std::printf("RESULT fire_int_ns %.3f\n", fire_int);
    std::printf("RESULT direct_int_ns %.3f\n", direct_int);
    // One round fires 400,000 times, 200,000 of each kind.
    std::printf("RESULT allocs_per_fire %.3f\n", double(allocations) / (2.0 * kFires));
    std::printf("RESULT ratio_fire_vs_direct %.3f\n", ratio);
    return 0;
}

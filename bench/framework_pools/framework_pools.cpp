// Pool benchmark: TamskPoolMgr spawn/release of a two-object template against engine::Instantiate
// + DestroyImmediate of it, and TamskObjectPool get/release of 32 items against new/delete.
// Prints RESULT lines; the last is the main ratio.
#include <engine/engine.h>
#include <engine/scene.h>
#include <tamskg/tamskg.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

using namespace CasualGame::Holvi::TamskG;
using Clock = std::chrono::steady_clock;
constexpr int kRounds = 7;
constexpr int kSpawns = 20000;
constexpr int kPoolPasses = 20000;
constexpr int kItems = 32;

struct Payload {
    std::array<int, 16> data{};
};

// Converting to a floating-point nanosecond duration before dividing keeps fractions of a
// nanosecond, which integer ticks would drop for the cheap pool calls.
double Ns(Clock::duration d, double n) {
    return std::chrono::duration<double, std::nano>(d).count() / n;
}

}  // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() / "bench_framework_pools";
    std::filesystem::create_directories(dir);
    engine::EngineOptions options;
    options.data_dir = dir;
    engine::Engine::Initialize(options);

    engine::ObjectHandle tmpl = engine::SceneObject::Create("Template");
    engine::SceneObject::Create("Child")->SetParent(tmpl);
    engine::ObjectHandle object = engine::SceneObject::Create("Pools");
    TamskPoolMgr* mgr = object->AddComponent<TamskPoolMgr>().Get();
    // The pool is warmed before the clock starts, so filling it isn't part of the spawn figure.
    // The timed loop releases each object before it spawns the next, so it holds one spawned
    // object at a time.
    mgr->warmPool("t", CasualGame::TamskGShared::EngineRef(tmpl.Get()), 2);

    // Each figure is the minimum over the rounds, since a disturbed round only gets slower. The
    // huge start value lets the first round replace it.
    double spawn = 1e30, clone = 1e30, pooled = 1e30, heap = 1e30;
    long sink = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = Clock::now();
        for (int i = 0; i < kSpawns; ++i) mgr->releaseObject(mgr->spawnObject("t"), true);
        auto t1 = Clock::now();
        for (int i = 0; i < kSpawns; ++i) engine::DestroyImmediate(engine::Instantiate(tmpl));
        auto t2 = Clock::now();
        spawn = std::min(spawn, Ns(t1 - t0, kSpawns));
        clone = std::min(clone, Ns(t2 - t1, kSpawns));

        // Each round builds its pool before t3, outside the timed span. The items are raw pointers
        // from plain new, so this function has to delete them itself, through Containers(), once
        // timing is over.
        TamskObjectPool<Payload*> pool([] { return new Payload(); }, kItems);
        std::array<Payload*, kItems> held{};
        auto t3 = Clock::now();
        // All 32 items are taken before any goes back, so a pass needs 32 separate objects and
        // can't reuse a single one.
        for (int pass = 0; pass < kPoolPasses; ++pass) {
            for (auto& p : held) p = pool.GetItem();
            for (auto* p : held) pool.ReleaseItem(p);
        }
        auto t4 = Clock::now();
        for (int pass = 0; pass < kPoolPasses; ++pass) {
            for (auto& p : held) p = new Payload();
            // Reading one payload per pass gives the heap objects a use. The index rotates: pass
            // 33 reads item 1.
            sink += held[pass % kItems]->data[0];
            for (auto* p : held) delete p;
        }
        auto t5 = Clock::now();
        for (const auto& c : pool.Containers()) delete c.Item;
        pooled = std::min(pooled, Ns(t4 - t3, double(kPoolPasses) * kItems));
        heap = std::min(heap, Ns(t5 - t4, double(kPoolPasses) * kItems));
    }
    engine::Engine::Shutdown();
    std::filesystem::remove_all(dir);
    std::printf("RESULT spawn_release_ns %.1f\n", spawn);
    std::printf("RESULT instantiate_destroy_ns %.1f\n", clone);
    std::printf("RESULT pool_get_release_ns %.2f\n", pooled);
    std::printf("RESULT new_delete_ns %.2f\n", heap);
    // The payloads are zero-filled, and multiplying sink by 0 adds nothing to the ratio; the term
    // only keeps sink in use.
    std::printf("RESULT ratio_pool_vs_new_delete %.3f\n", pooled / heap + 0 * double(sink));
    std::printf("RESULT ratio_instantiate_vs_spawn %.3f\n", clone / spawn);
    return 0;
}

// Frame benchmark: 10,000 components with an update, run through the engine's frame loop, and
// the same number of plain virtual calls in a loop, in the same run. Prints RESULT lines.
#include <engine/engine.h>
#include <engine/log.h>
#include <engine/scene.h>
#include <engine/time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "baseline.h"

namespace {

// Times engine frames over components that add to a float against a loop of virtual calls doing
// the same addition. Both sides get ten warm-up passes, then take turns within each round, and the
// fastest round of each is reported. The accumulated angles are checked before any result is
// printed.
constexpr int kComponents = 10000;
constexpr int kFrames = 300;
constexpr int kRounds = 7;

class Spinner : public engine::Component {
public:
    float angle = 0;

protected:
    void Update() override { angle += 1.5f; }
};

// A component with no per-frame hook: it must cost nothing per frame.
class Idle : public engine::Component {};

using Clock = std::chrono::steady_clock;

double NsPerCall(Clock::duration elapsed, int calls) {
    return std::chrono::duration<double, std::nano>(elapsed).count() / calls;
}

}  // namespace

int main() {
    engine::Log::SetConsole(false);
    std::string dir = (std::filesystem::temp_directory_path() / "engine-frame-XXXXXX").string();
    // Replaces the X characters in place, so dir holds the real directory name afterwards.
    if (!::mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    engine::EngineOptions options;
    options.data_dir = dir;
    // Engine time comes from this manual clock and a fixed step, separate from the steady clock
    // that measures the benchmark.
    options.clock = std::make_shared<engine::ManualClock>();
    options.frame_step = 1.0 / 60.0;
    engine::Engine::Initialize(options);

    std::vector<engine::Handle<Spinner>> spinners;
    spinners.reserve(kComponents);
    for (int i = 0; i < kComponents; ++i) {
        engine::ObjectHandle o = engine::SceneObject::Create("spinner");
        spinners.push_back(o->AddComponent<Spinner>());
        // Gives 2,500 of the 10,000 objects a second component.
        if (i % 4 == 0) o->AddComponent<Idle>();
    }
    auto items = bench::MakeUpdatables(kComponents);

    engine::Engine::RunFrames(10);  // starts, list build, warm caches
    for (int i = 0; i < 10; ++i)
        for (auto& u : items) u->Update();

    // Starts above any real timing, so the first round replaces it.
    double best_engine = 1e30, best_loop = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = Clock::now();
        for (int f = 0; f < kFrames; ++f) engine::Engine::RunFrame();
        auto t1 = Clock::now();
        for (int f = 0; f < kFrames; ++f)
            for (auto& u : items) u->Update();
        auto t2 = Clock::now();
        // The minimum drops rounds slowed by other work on the machine. One round covers 300 *
        // 10,000 = 3,000,000 calls, which fits an int.
        best_engine = std::min(best_engine, NsPerCall(t1 - t0, kFrames * kComponents));
        best_loop = std::min(best_loop, NsPerCall(t2 - t1, kFrames * kComponents));
    }

    // Keep the work observable.
    double expected = 1.5 * (10 + kFrames * kRounds);
    // Expected is 1.5 * (10 + 300 * 7) = 3165. Every multiple of 1.5 up to there is exact in a
    // float, so comparing for equality works. Changing the warm-up count means changing the 10 as
    // well. Reading the baseline's sum keeps its loop from being optimised away.
    if (spinners.front()->angle != static_cast<float>(expected) || bench::SumOf(items) <= 0) {
        std::fprintf(stderr, "engine_frame: updates were not all delivered\n");
        return 1;
    }
    engine::Engine::Shutdown();
    std::filesystem::remove_all(dir);

    std::printf("RESULT components %d\n", kComponents);
    std::printf("RESULT virtual_loop_ns_per_component %.3f\n", best_loop);
    std::printf("RESULT ns_per_component %.3f\n", best_engine);
    std::printf("RESULT ratio_vs_virtual_loop %.3f\n", best_engine / best_loop);
    return 0;
}

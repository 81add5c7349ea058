// Tween benchmark: 10,000 endless position tweens advanced per frame, beside a plain loop that
// evaluates the same eases into the same transforms, in the same run. Prints RESULT lines.
#include <engine/engine.h>
#include <engine/log.h>
#include <engine/scene_object.h>
#include <tween/shortcuts.h>
#include <tween/tweens.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {
// Counts calls to operator new across the program; main() uses the difference around the tween
// frames.
std::atomic<long> g_allocs{0};
}  // namespace

// Asks malloc for at least one byte, because operator new must not return null for a size of zero.
void* operator new(std::size_t n) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

constexpr int kTweens = 10000;
constexpr int kFrames = 200;
constexpr int kRounds = 7;
constexpr double kStep = 1.0 / 60.0;
constexpr float kDuration = 2;

using Clock = std::chrono::steady_clock;
using engine::Vector3;

// Borrows its transform from a scene object, so the objects must outlive the last PlainFrame().
// change is the end minus the start.
struct Plain {
    engine::Transform* transform;
    Vector3 start, change;
    double elapsed = 0;
};

// What the tweens do, written out: yoyo loops of an OutQuad move.
void PlainFrame(std::vector<Plain>& items, double dt) {
    for (auto& p : items) {
        p.elapsed += dt;
        double loops = p.elapsed / kDuration;
        int loop = int(loops);
        float t = float(p.elapsed - double(loop) * kDuration) / kDuration;
        // Odd loops run backwards. At 2.5 s, loop is 1 and t is 0.25, turned into 0.75, for which
        // OutQuad gives 1 - 0.25 * 0.25 = 0.9375.
        if (loop % 2 == 1) t = 1 - t;
        float e = tween::Evaluate(tween::Ease::OutQuad, t);
        p.transform->SetPosition(p.start + p.change * e);
    }
}

}  // namespace

int main() {
    engine::Log::SetConsole(false);
    std::string dir = (std::filesystem::temp_directory_path() / "tween-bench-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs the string's own buffer,
    // and dir then holds the real path.
    if (!::mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    engine::EngineOptions options;
    options.data_dir = dir;
    options.clock = std::make_shared<engine::ManualClock>();
    engine::Engine::Initialize(options);

    std::vector<engine::ObjectHandle> objects;
    std::vector<Plain> plain;
    std::vector<tween::TweenPtr> tweens;
    for (int i = 0; i < kTweens; ++i) {
        auto o = engine::SceneObject::Create("mover");
        objects.push_back(o);
        // Targets form a 100 by 100 grid. The z of 1 gives even the first object, whose x and y
        // are 0, a way to go.
        Vector3 end{float(i % 100), float(i / 100), 1};
        auto t = tween::DOMove(*o, end, kDuration);
        // No ease is set, so the match with PlainFrame() rests on OutQuad being the default.
        // Endless loops keep all the tweens running through every round.
        t->SetLoops(-1, tween::LoopType::Yoyo);
        tweens.push_back(t);
        // The start is the origin, so the change equals the end point.
        plain.push_back({&o->GetTransform(), Vector3{}, end, 0});
    }
    // Warm: starts every tween and grows the running list to its size.
    tween::Tweens::Update(kStep, kStep);

    double best_tween = 1e30, best_plain = 1e30;
    long allocs = 0;
    for (int round = 0; round < kRounds; ++round) {
        long before = g_allocs.load();
        auto t0 = Clock::now();
        for (int f = 0; f < kFrames; ++f) tween::Tweens::Update(kStep, kStep);
        auto t1 = Clock::now();
        // Read before the plain loop starts, so it covers the tween frames alone. Keeping the
        // largest round means a single allocating round still shows.
        allocs = std::max(allocs, g_allocs.load() - before);
        for (int f = 0; f < kFrames; ++f) PlainFrame(plain, kStep);
        auto t2 = Clock::now();
        best_tween =
            std::min(best_tween, std::chrono::duration<double, std::micro>(t1 - t0).count());
        best_plain =
            std::min(best_plain, std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    std::printf("RESULT tweens %d\n", kTweens);
    std::printf("RESULT tween_us_per_frame %.1f\n", best_tween / kFrames);
    std::printf("RESULT plain_us_per_frame %.1f\n", best_plain / kFrames);
    std::printf("RESULT allocs_per_frame %.2f\n", double(allocs) / kFrames);
    // Both totals cover kFrames frames, so their ratio is also the ratio per frame.
    std::printf("RESULT ratio_vs_plain_loop %.2f\n", best_tween / best_plain);
    // The tween pointers are let go before the engine shuts down, and the data directory is
    // removed once the engine has finished with it.
    tweens.clear();
    engine::Engine::Shutdown();
    std::filesystem::remove_all(dir);
    return 0;
}

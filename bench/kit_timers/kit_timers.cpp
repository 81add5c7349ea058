// Timer benchmark: 10,000 repeating delay-0 timers, all due at every update, fired through the
// frame loop's UpdateMgr for 1,000 frames, beside a plain loop calling the same callbacks.
// Prints RESULT lines; the last is the ratio.
#include <engine/engine.h>
#include <engine/log.h>
#include <kit/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTimers = 10000;
constexpr int kFrames = 1000;
constexpr int kRounds = 3;

using Clock = std::chrono::steady_clock;

}  // namespace

int main() {
    engine::Log::SetConsole(false);
    // mkdtemp overwrites the six X characters in place, so the path has to sit in a writable
    // string, which afterwards holds the real directory name.
    std::string dir = (std::filesystem::temp_directory_path() / "kit-timers-XXXXXX").string();
    if (!::mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    engine::EngineOptions options;
    options.data_dir = dir;
    options.clock = std::make_shared<engine::ManualClock>();
    options.frame_step = 1.0 / 60.0;
    engine::Engine::Initialize(options);

    auto* timer = Drell::MiniGameBase::Timer::Instance();
    // Full size from the start, since every callback captures a raw pointer to its slot and a
    // reallocation would leave those pointers dangling.
    std::vector<int> hits(kTimers, 0);
    std::vector<std::function<void()>> plain;
    plain.reserve(kTimers);
    for (int i = 0; i < kTimers; ++i) {
        int* slot = &hits[static_cast<size_t>(i)];
        std::function<void()> callback = [slot] { ++*slot; };
        // The plain list and the timer are given the same callable, so both loops increment the
        // same slots.
        plain.push_back(callback);
        timer->Post2Scale(callback, 0.0f, -1);
    }
    // These frames run before any measurement. Their hits do not disturb the check, because each
    // round takes its own starting count.
    engine::Engine::RunFrames(3);

    double best_timer = 1e30, best_plain = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        int before = hits[0];
        auto t0 = Clock::now();
        for (int f = 0; f < kFrames; ++f) engine::Engine::RunFrame();
        auto t1 = Clock::now();
        for (int f = 0; f < kFrames; ++f)
            for (auto& callback : plain) callback();
        auto t2 = Clock::now();
        // A round adds 1,000 hits from the frames and 1,000 from the plain loop, so slot 0 must
        // rise by exactly 2,000. A timer firing twice in a frame fails this as surely as one that
        // skips.
        if (hits[0] != before + 2 * kFrames) {
            std::fprintf(stderr, "kit_timers: a timer did not fire once per update\n");
            return 1;
        }
        // 1,000 frames of 10,000 timers are 10,000,000 fires. The frame loop's own overhead is
        // spread over them as well.
        double fires = double(kFrames) * kTimers;
        best_timer =
            std::min(best_timer, std::chrono::duration<double, std::nano>(t1 - t0).count() / fires);
        best_plain =
            std::min(best_plain, std::chrono::duration<double, std::nano>(t2 - t1).count() / fires);
    }
    engine::Engine::Shutdown();
    // Removed only after the shutdown, as the engine was given this directory for its data.
    std::filesystem::remove_all(dir);

    std::printf("RESULT timers %d\n", kTimers);
    std::printf("RESULT plain_loop_ns_per_call %.3f\n", best_plain);
    std::printf("RESULT ns_per_fire %.3f\n", best_timer);
    std::printf("RESULT ratio_vs_plain_loop %.3f\n", best_timer / best_plain);
    return 0;
}

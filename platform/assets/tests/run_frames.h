// Runs engine frames until a condition holds; background work needs wall time, so frames are
// paced by short sleeps and bounded by a wall-clock limit rather than a frame count.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include <engine/engine.h>

namespace assets::testing {

inline bool RunFramesUntil(const std::function<bool()>& done, double max_seconds = 10) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(max_seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        engine::Engine::RunFrame();
        if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

}  // namespace assets::testing

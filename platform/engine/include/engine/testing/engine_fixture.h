// Test helper: a fresh engine with its own temporary data and packaged folders and a manual
// clock that advances by a fixed step each frame; torn down (and folders removed) on destruction.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "engine/engine.h"
#include "engine/time.h"

namespace engine::testing {

class EngineFixture {
public:
    // frame_step: seconds the clock advances before each frame (0: only by Clock().Advance).
    // tweak may change the options before Initialize.
    explicit EngineFixture(double frame_step = 1.0 / 60.0,
                           std::function<void(EngineOptions&)> tweak = {});
    ~EngineFixture();
    EngineFixture(const EngineFixture&) = delete;
    EngineFixture& operator=(const EngineFixture&) = delete;

    ManualClock& Clock() { return *clock_; }
    const std::filesystem::path& DataDir() const { return data_dir_; }
    const std::filesystem::path& PackagedDir() const { return packaged_dir_; }
    // Shuts the engine down and starts it again on the same folders (a process restart).
    void Restart();

private:
    void Start();
    std::filesystem::path root_, data_dir_, packaged_dir_;
    std::shared_ptr<ManualClock> clock_;
    double frame_step_;
    std::function<void(EngineOptions&)> tweak_;
};

}  // namespace engine::testing

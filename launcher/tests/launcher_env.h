// Test base for launcher behaviour: a fresh engine with its own folders, the launcher's types
// registered and its process-wide state reset before and after each test.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <engine/engine.h>
#include <engine/testing/engine_fixture.h>

#include "launcher/launch_loading.h"
#include "launcher/testing/reset.h"

namespace Morv::test {

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        Morv::testing::ResetLauncherState();
        engine_ = std::make_unique<engine::testing::EngineFixture>();
        RegisterLauncherTypes();
    }
    void TearDown() override {
        engine_.reset();
        Morv::testing::ResetLauncherState();
    }

    // Writes a built-in text asset of the packaged folder.
    void WriteTextAsset(const std::string& name, const std::string& text) {
        auto dir = engine_->PackagedDir() / "resources";
        std::filesystem::create_directories(dir);
        std::ofstream(dir / name, std::ios::binary) << text;
    }

    // Runs frames until done holds; false after max_frames.
    bool RunUntil(const std::function<bool()>& done, int max_frames = 2000) {
        return engine::Engine::RunUntil(done, max_frames);
    }

    // Runs frames until done holds or the real-time limit passes, for work that waits on other
    // threads (requests, background loads); false when the limit passed.
    bool RunUntilRealtime(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine::Engine::RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::unique_ptr<engine::testing::EngineFixture> engine_;
};

}  // namespace Morv::test

// Test base for launcher behaviour: a fresh engine with its own folders, the launcher's types
// registered and its process-wide state reset before and after each test.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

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

    std::unique_ptr<engine::testing::EngineFixture> engine_;
};

}  // namespace Morv::test

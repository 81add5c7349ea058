// Frames against a live backend and the SDK started on it, for the SDK tests.
#include "hesk/testing/sdk_frames.h"

#include <thread>

#include <engine/engine.h>
#include <hesk/v3_sdk_manager.h>

namespace Hesk::testing {

// Drives the engine by hand until a condition holds, and starts the SDK on top of that loop. The
// condition is tested before the deadline, so one that already holds returns true without running
// a frame, even with a limit of zero.
bool RunFramesUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        engine::Engine::RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::shared_ptr<SDKAppInfo> TestAppInfo() {
    auto info = std::make_shared<SDKAppInfo>();
    info->GameId = "game";
    info->GameVersion = "1.2";
    info->Channel = "store";
    info->BuildRes = "7";
    info->Platform = "android";
    return info;
}

bool StartSdk(std::shared_ptr<SDKAppInfo> info, std::chrono::milliseconds limit) {
    bool done = false;
    V3SDKManager::Manager().Init(
        std::move(info), [&](bool, const std::string&, const std::string&) { done = true; });
    // The callback marks the end of Init whatever its arguments say; DirectoryReady then tells
    // success from failure.
    return RunFramesUntil([&] { return done; }, limit) && V3SDKManager::Manager().DirectoryReady();
}

}  // namespace Hesk::testing

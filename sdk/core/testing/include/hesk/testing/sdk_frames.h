// Test kit of the SDK tests: frames run against a live backend, and the SDK started on it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <hesk/session_records.h>

namespace Hesk::testing {

// Runs engine frames, a millisecond of real time apart, until DONE holds (true) or LIMIT passed.
bool RunFramesUntil(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(15));

// Game "game" version "1.2", channel "store", build resource "7", platform "android".
std::shared_ptr<SDKAppInfo> TestAppInfo();

// Starts the SDK with INFO and runs frames until its directory request ended; true when the
// directory is ready.
bool StartSdk(std::shared_ptr<SDKAppInfo> info,
              std::chrono::milliseconds limit = std::chrono::seconds(15));

}  // namespace Hesk::testing

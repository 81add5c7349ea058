// The SDK tests' fixture: a fresh engine on a clock that moves only when told, the devserver
// trusted through the web settings and named as the directory, direct calls to it, and frames
// run until a condition holds. The SDK core's state is reset before and after each case.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <devserver/test_server.h>
#include <engine/testing/engine_fixture.h>

#include "hesk/testing/backend.h"

namespace Hesk::testing {

class SdkFixture : public ::testing::Test {
protected:
    // tweak may change the engine options before it starts.
    explicit SdkFixture(std::function<void(engine::EngineOptions&)> tweak = {});

    void SetUp() override;
    void TearDown() override;

    // Runs frames (with a short pause between them) until the condition holds or time is up.
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(15));
    // Runs frames for a short while so that anything that would happen, happens.
    void Settle(std::chrono::milliseconds span = std::chrono::milliseconds(150));

    devserver::TestServer server_;
    engine::testing::EngineFixture engine_;
    Backend backend_;
};

}  // namespace Hesk::testing

// Shared set-up of the web request tests: a fresh engine, a devserver process trusted through the
// extra authority setting, and a frame loop driven until a condition holds.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <devserver/test_server.h>
#include <engine/engine.h>
#include <engine/testing/engine_fixture.h>
#include <nlohmann/json.hpp>

#include "web/web_request.h"

namespace web::testing {

using namespace std::chrono_literals;

class WebTest : public ::testing::Test {
protected:
    void SetUp() override { Settings::SetExtraCaFile(server_.CaFile()); }
    void TearDown() override { Settings::SetExtraCaFile({}); }

    // Runs frames (with a short pause between them) until the condition holds or time is up.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine::Engine::RunFrame();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    bool RunUntilDone(const WebRequest::Ptr& request, std::chrono::milliseconds limit = 15s) {
        return RunUntil([&] { return request->IsDone(); }, limit);
    }

    static nlohmann::json Echo(const WebRequest& request) {
        return nlohmann::json::parse(request.Text(), nullptr, false);
    }

    engine::testing::EngineFixture engine_;
    devserver::TestServer server_;
};

}  // namespace web::testing

// Frame hooks: order per point, hooks added during a run wait for the next one, hooks removed
// during a run (also by themselves) are skipped, and a throwing hook leaves the others running.
#include <gtest/gtest.h>

#include <engine/engine.h>
#include <engine/log.h>
#include <engine/testing/engine_fixture.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using engine::Engine;
using engine::FramePoint;

TEST(FrameHooks, AddAndRemoveDuringARunTakeEffectSafely) {
    engine::testing::EngineFixture fixture;
    engine::Log::SetConsole(false);
    std::vector<std::string> calls;
    int late = -1, victim = -1, self = -1;
    Engine::AddHook(FramePoint::AfterUpdate, [&](double) {
        calls.push_back("first");
        if (late < 0)
            late =
                Engine::AddHook(FramePoint::AfterUpdate, [&](double) { calls.push_back("late"); });
        Engine::RemoveHook(victim);
    });
    self = Engine::AddHook(FramePoint::AfterUpdate, [&](double) {
        calls.push_back("self");
        Engine::RemoveHook(self);
        throw std::runtime_error("hook fails");
    });
    victim = Engine::AddHook(FramePoint::AfterUpdate, [&](double) { calls.push_back("victim"); });
    Engine::AddHook(FramePoint::FrameEnd, [&](double) { calls.push_back("end"); });
    Engine::RunFrame();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "self", "end"}));
    calls.clear();
    Engine::RunFrame();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "late", "end"}));
}

}  // namespace

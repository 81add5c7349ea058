// Moving obstacles: the ping-pong scale and position wave with its start delay, and the spin.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "engine/time.h"
#include "engine/transform.h"
#include "holvi/moving_obstacles.h"

namespace {

using CasualGame::Holvi::CObjectPingPong;
using CasualGame::Holvi::CObjectRotate;
using engine::Vector3;

// Steps whole frames up to an absolute game time, so calls in one test must use rising times; a
// time already reached runs no frame. The 1e-6 slack stops rounding in the summed 0.02 s steps
// from adding one frame too many.
void RunUntil(double gameTime) {
    while (engine::Time::GameTime() < gameTime - 1e-6) engine::Engine::RunFrame();
}

TEST(HolviWalls, PingPongHeightWaveStartsAfterItsDelay) {
    engine::testing::EngineFixture fixture{0.02};
    auto object = engine::SceneObject::Create("gate");
    // The height of 3 shows that the wave multiplies the scale the object started with instead of
    // replacing it.
    object->GetTransform().SetLocalScale({1, 3, 1});
    auto pp = object->AddComponent<CObjectPingPong>();
    pp->time = 2;
    pp->ScaleOnOff = true;
    pp->YScaleOnOff = true;
    pp->ScaleStartTime = 1;

    struct Sample {
        double at;
        float factor;
    };
    // The delay ends at 1 s, and the factor then falls from 1 to 0 over 2 s and climbs back. At
    // 1.5 s it is 1 - 0.5/2 = 0.75, at 3 s it is 0 and at 5 s it is 1 again. Before the delay ends
    // the height is held at 0, not at its starting value.
    for (Sample s : {Sample{0.5, 0}, Sample{0.9, 0}, Sample{1.5, 0.75}, Sample{2, 0.5},
                     Sample{3, 0}, Sample{4, 0.5}, Sample{5, 1}}) {
        RunUntil(s.at);
        SCOPED_TRACE(engine::Time::GameTime());
        Vector3 scale = object->GetTransform().LocalScale();
        // One frame moves the height by 3 * 0.02/2 = 0.03, so 0.05 allows the wave to be one frame
        // off, but not two.
        EXPECT_NEAR(scale.y, 3 * s.factor, 0.05f);
        EXPECT_FLOAT_EQ(scale.x, 1);
        EXPECT_FLOAT_EQ(scale.z, 1);
    }
}

TEST(HolviWalls, PingPongPositionBlendsBetweenMarkers) {
    engine::testing::EngineFixture fixture{0.02};
    auto a = engine::SceneObject::Create("a");
    auto b = engine::SceneObject::Create("b");
    b->GetTransform().SetPosition({4, 0, 0});
    auto object = engine::SceneObject::Create("slider");
    auto pp = object->AddComponent<CObjectPingPong>();
    pp->time = 1;
    pp->PositionOnOff = true;
    pp->startPos = a;
    pp->endPos = b;
    // One way takes 1 s over 4 units: x is 2 halfway, 4 at the end marker, and 1 at 1.75 s after
    // three quarters of the way back. The tolerance of 0.1 covers one frame of travel, 0.08. The
    // first element fixes the pair type that the braced ones convert to.
    for (auto [at, x] : {std::pair{0.5, 2.f}, {1.0, 4.f}, {1.75, 1.f}, {2.0, 0.f}}) {
        RunUntil(at);
        EXPECT_NEAR(object->GetTransform().Position().x, x, 0.1f) << "at " << at;
    }
}

TEST(HolviWalls, PingPongWithoutTimeLogsOnceAndStops) {
    engine::testing::EngineFixture fixture{0.02};
    engine::LogCapture log;
    auto object = engine::SceneObject::Create("gate");
    auto pp = object->AddComponent<CObjectPingPong>();
    // A duration of zero leaves the wave nothing to divide by. With scale and position both on
    // over some 50 frames, one error must cover them all, and both switches must end up off.
    pp->time = 0;
    pp->ScaleOnOff = true;
    pp->YScaleOnOff = true;
    pp->PositionOnOff = true;
    RunUntil(1);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "请输入正确的渐变时间"));
    EXPECT_FALSE(pp->ScaleOnOff);
    EXPECT_FALSE(pp->PositionOnOff);
}

TEST(HolviWalls, RotateSpinsByItsSpeedTimesFrameTime) {
    engine::testing::EngineFixture fixture{0.02};
    auto object = engine::SceneObject::Create("fan");
    auto rot = object->AddComponent<CObjectRotate>();
    rot->m_fYRotateSpeed = 90;
    // 50 frames of 90 * 0.02 = 1.8 degrees give the 90 degrees expected; a missed or extra frame
    // would exceed the tolerance.
    RunUntil(1);
    EXPECT_TRUE(engine::Approximately(object->GetTransform().Rotation(),
                                      engine::Quaternion::Euler(0, 90, 0), 1e-4f));
}

}  // namespace

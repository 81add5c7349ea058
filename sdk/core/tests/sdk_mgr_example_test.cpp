// The example component uses the buses when the engine starts it, without errors.
#include <gtest/gtest.h>

#include <engine/engine.h>
#include <engine/log.h>
#include <engine/scene_object.h>
#include <engine/testing/engine_fixture.h>
#include <hesk/sdk_mgr_example.h>
#include <hesk/testing.h>
#include <hesk/v3_sdk_manager.h>

namespace {

TEST(SDKMgrExample, StartRegistersAndFiresWithoutErrors) {
    engine::testing::EngineFixture engine;
    Hesk::testing::ResetSdkCoreState();
    Hesk::SDKMgrExample::RegisterType();
    engine::LogCapture capture;
    auto object = engine::SceneObject::Create("example");
    object.Checked().AddComponent("Hesk.SDKMgrExample");
    engine::Engine::RunFrame();
    EXPECT_EQ(capture.Count(engine::LogLevel::Error), 0u);
    EXPECT_EQ(capture.Count(engine::LogLevel::Exception), 0u);
    // The RefreshMail table now exists, so firing it logs nothing.
    Hesk::V3SDKManager::Manager().FireEvent(Hesk::V3SDKManager::V3EventType::RefreshMail);
    EXPECT_EQ(capture.Count(engine::LogLevel::Error), 0u);
    Hesk::testing::ResetSdkCoreState();
}

}  // namespace

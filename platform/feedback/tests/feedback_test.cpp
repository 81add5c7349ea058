// Feedback players and shakers: channels, shake steps over game time, resets, timed feedbacks.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "feedback/feedback_player.h"
#include "feedback/shaker.h"

namespace {

using engine::Vector3;
using feedback::FeedbackPlayer;
using feedback::ScaleShaker;
using feedback::ShakeFeedback;

class FeedbackTest : public ::testing::Test {
protected:
    // Frames last 0.1 s, which the frame counts below rely on. The fixture is declared before
    // wall, so it is built first and destroyed last.
    engine::testing::EngineFixture fixture{0.1};
    engine::ObjectHandle wall = engine::SceneObject::Create("wall");
};

TEST_F(FeedbackTest, ShakerOnAnotherChannelIgnoresTheEvent) {
    auto same = wall->AddComponent<ScaleShaker>();
    same->Channel = 3;
    // The second shaker needs its own object, since both would otherwise write the same scale.
    auto other_obj = engine::SceneObject::Create("other");
    auto other = other_obj->AddComponent<ScaleShaker>();
    other->Channel = 4;
    auto player = wall->AddComponent<FeedbackPlayer>();
    auto shake = std::make_shared<ShakeFeedback>();
    shake->Channel = 3;
    shake->Request.duration = 1;
    // On a straight line from 0 to 1 the curve value equals the elapsed fraction, which keeps the
    // expected scales easy to work out.
    shake->Request.curve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    shake->Request.remapOne = 2;
    player->AddFeedback(shake);
    engine::Engine::RunFrame();
    player->PlayFeedbacks();
    EXPECT_TRUE(same->Shaking());
    EXPECT_FALSE(other->Shaking());
    engine::Engine::RunFrames(5);  // half way: 0.5 * 2 added to the initial scale
    EXPECT_NEAR(wall->GetTransform().LocalScale().y, 2, 1e-4f);
    EXPECT_EQ(other_obj->GetTransform().LocalScale(), (Vector3{1, 1, 1}));
    // Eleven frames make 1.1 s, clearly past the 1 s duration, so rounding in the summed time
    // cannot leave the shake running.
    engine::Engine::RunFrames(6);
    EXPECT_FALSE(same->Shaking());
    EXPECT_EQ(wall->GetTransform().LocalScale(), (Vector3{1, 1, 1}));  // target reset
    EXPECT_FLOAT_EQ(same->RemapOne, 1);                                // shaker reset
}

TEST_F(FeedbackTest, StopEventStopsAndDisabledShakersStopListening) {
    auto shaker = wall->AddComponent<ScaleShaker>();
    feedback::ShakeRequest r;
    r.duration = 5;
    // Sent without a player and before any frame, so the shaker must be listening as soon as it is
    // added.
    feedback::ShakeEvents::Trigger(r);
    EXPECT_TRUE(shaker->Shaking());
    r.stop = true;
    feedback::ShakeEvents::Trigger(r);
    EXPECT_FALSE(shaker->Shaking());
    shaker->SetEnabled(false);
    // With stop cleared, this request would start a shake if it were acted on.
    r.stop = false;
    feedback::ShakeEvents::Trigger(r);
    EXPECT_FALSE(shaker->Shaking());
    // OnShake also turns away disabled shakers, so the check above would pass even with the
    // listener left in place; this one shows that it was removed.
    EXPECT_FALSE(shaker->Listening());
}

TEST_F(FeedbackTest, PlayerInitialisesWhenToldAndRunsTimedFeedbacks) {
    auto player = wall->AddComponent<FeedbackPlayer>();
    // In this mode neither OnCreated nor Start initialises the player, so it must still be
    // uninitialised after two frames.
    player->InitMode = feedback::InitializationMode::Script;
    auto scale = std::make_shared<feedback::ScaleFeedback>();
    scale->AnimateScaleTarget = wall;
    scale->Duration = 1;
    scale->InitialDelay = 0.2f;
    scale->Curve = engine::AnimationCurve::Linear(0, 0.3f, 1, 0);
    player->AddFeedback(scale);
    engine::Engine::RunFrames(2);
    EXPECT_FALSE(player->IsInitialized());
    player->Initialization();
    player->PlayFeedbacks();
    // Holds during the delay too, because playing_ is set when play is requested.
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_EQ(wall->GetTransform().LocalScale().y, 1);  // still in its delay
    engine::Engine::RunFrames(3);  // 0.1 s past the delay: 0.3 -> 0 along the curve
    // At 0.3 s, 0.1 of the duration has passed after the 0.2 s delay; the curve gives 0.27, added
    // to the initial scale of 1.
    EXPECT_NEAR(wall->GetTransform().LocalScale().y, 1.27f, 1e-3f);
    // Thirteen frames reach 1.3 s, beyond the end at 1.2 s. The curve ends at 0, so the scale
    // returns to 1 without a reset.
    engine::Engine::RunFrames(10);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_NEAR(wall->GetTransform().LocalScale().y, 1, 1e-4f);
    EXPECT_EQ(player->GetFeedbackOfType<feedback::ScaleFeedback>(), scale);
    EXPECT_TRUE(player->RemoveFeedback(scale.get()));
    EXPECT_EQ(player->GetFeedbackOfType<feedback::ScaleFeedback>(), nullptr);
}

}  // namespace

// FastBloomFeedback and FastBloomShaker: the event a played feedback sends, the shaker's remap,
// relative values, resets, stop and channels.
#include "effects_fixture.h"
#include "feedback/feedback_player.h"

namespace effects_test {
namespace {

using CasualGame::Holvi::FastBloomFeedback;
using CasualGame::Holvi::FastBloomShakeEvent;
using CasualGame::Holvi::FastBloomShakeEvents;
using Shaker = CasualGame::Holvi::FastBloomShaker;
using AloneBloom = CasualGame::Holvi::FastBloom;

// Checks how a shake event drives the bloom on the same object. Tests trigger events, run frames
// to a chosen moment of the shake and read the bloom's values and the shaker's state. The last
// test starts one step earlier, at a feedback player, and listens to the events it sends. The
// bloom starts at amount 2 and threshold 0.5, which the relative results and the resets are
// measured against.
class FastBloomShaker : public EffectsFixture {
protected:
    FastBloomShaker() {
        bloom_ = camera_object_->AddComponent<AloneBloom>();
        bloom_->BloomAmount = 2;
        bloom_->BloomThreshold = 0.5f;
        shaker_ = camera_object_->AddComponent<Shaker>();
    }
    // Ramps: intensity curve 0 -> 1 over the shake, threshold constant 1.
    static FastBloomShakeEvent Event() {
        // At half time the intensity curve gives 0.5, which the remap from 1 to 3 turns into 2;
        // the constant threshold curve gives 0.25 throughout.
        FastBloomShakeEvent e;
        e.intensity = engine::AnimationCurve::Linear(0, 0, 1, 1);
        e.threshold = engine::AnimationCurve::Constant(0, 1, 1);
        e.duration = 1;
        e.remapIntensityZero = 1;
        e.remapIntensityOne = 3;
        e.remapThresholdZero = 0;
        e.remapThresholdOne = 0.25f;
        return e;
    }
    void Frames(int n) { engine::Engine::RunFrames(n); }

    engine::Handle<AloneBloom> bloom_;
    engine::Handle<Shaker> shaker_;
};

TEST_F(FastBloomShaker, RemapsRelativeAndAbsoluteValues) {
    // The shaker found the bloom on its own object; the test never assigns it.
    EXPECT_EQ(shaker_->_volume, bloom_);
    struct Case {
        bool relative;
        float intensity;  // the feedback's intensity multiplies the intensity remap
        float amount_at_half, threshold;
    };
    // Relative values add to the bloom's own: 2 + 2 = 4 and 0.5 + 0.25 = 0.75. Feedback intensity
    // 2 stretches the remap to 2 and 6, so half time gives 4, while the threshold stays at 0.25.
    for (const Case& c :
         {Case{true, 1, 2 + 2, 0.5f + 0.25f}, Case{false, 1, 2, 0.25f}, Case{false, 2, 4, 0.25f}}) {
        SCOPED_TRACE(std::to_string(c.relative) + " x" + std::to_string(c.intensity));
        FastBloomShakeEvent e = Event();
        e.relativeValues = c.relative;
        e.feedbackIntensity = c.intensity;
        FastBloomShakeEvents::Trigger(e);
        ASSERT_TRUE(shaker_->Shaking());
        Frames(30);  // half the one-second shake
        // The wide tolerance allows for where the frame falls on the ramp; the threshold is
        // constant and can be checked tightly.
        EXPECT_NEAR(bloom_->BloomAmount, c.amount_at_half, 0.05f);
        EXPECT_NEAR(bloom_->BloomThreshold, c.threshold, 1e-5f);
        // Ninety frames in all, well past the end of the one-second shake.
        Frames(60);
        EXPECT_FALSE(shaker_->Shaking());
        EXPECT_EQ(bloom_->BloomAmount, 2);  // the target is reset after the shake
        EXPECT_EQ(bloom_->BloomThreshold, 0.5f);
        // The event had lent the shaker 3 for this value and, in two cases, a false
        // RelativeValues.
        EXPECT_EQ(shaker_->RemapIntensityOne, 10);  // and the shaker's own values
        EXPECT_TRUE(shaker_->RelativeValues);
    }
}

TEST_F(FastBloomShaker, KeepsValuesWhenAskedStopsAndIgnoresOtherChannels) {
    FastBloomShakeEvent e = Event();
    e.resetShakerValuesAfterShake = false;
    e.resetTargetValuesAfterShake = false;
    e.relativeValues = false;
    FastBloomShakeEvents::Trigger(e);
    Frames(90);
    EXPECT_FALSE(shaker_->Shaking());
    // The curve ends at 1, which remaps to 3; with relative values off, the bloom's own 2 is not
    // added.
    EXPECT_NEAR(bloom_->BloomAmount, 3, 1e-5f);  // the last step stays
    EXPECT_EQ(shaker_->RemapIntensityOne, 3);

    FastBloomShakeEvent other = Event();
    // The shaker does not listen on channel 4, so the event starts nothing.
    other.channel = 4;
    FastBloomShakeEvents::Trigger(other);
    EXPECT_FALSE(shaker_->Shaking());

    FastBloomShakeEvents::Trigger(Event());
    ASSERT_TRUE(shaker_->Shaking());
    FastBloomShakeEvent stop = Event();
    // Same event as the one that started the shake; only the flag makes it end the shake at once.
    stop.stop = true;
    FastBloomShakeEvents::Trigger(stop);
    EXPECT_FALSE(shaker_->Shaking());

    // A disabled shaker no longer reacts to events on its channel.
    shaker_->SetEnabled(false);
    FastBloomShakeEvents::Trigger(Event());
    EXPECT_FALSE(shaker_->Shaking());
}

TEST_F(FastBloomShaker, FeedbackSendsItsValuesAndAStop) {
    std::vector<FastBloomShakeEvent> seen;
    // The callback writes to the local `seen`, so the listener has to be removed before the test
    // returns.
    engine::Callback<void(const FastBloomShakeEvent&)> spy(
        [&](const FastBloomShakeEvent& e) { seen.push_back(e); });
    FastBloomShakeEvents::Listeners().AddListener(spy);

    engine::ObjectHandle o = engine::SceneObject::Create("Player");
    auto player = o->AddComponent<feedback::FeedbackPlayer>();
    auto fb = std::make_shared<FastBloomFeedback>();
    fb->Channel = 0;
    fb->ShakeDuration = 0.5f;
    fb->RemapIntensityOne = 5;
    // The player's intensity travels separately as feedbackIntensity; the remap value 5 is sent
    // unscaled.
    player->FeedbacksIntensity = 0.5f;
    player->AddFeedback(fb);
    player->PlayFeedbacks();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].duration, 0.5f);
    EXPECT_EQ(seen[0].remapIntensityOne, 5);
    EXPECT_EQ(seen[0].feedbackIntensity, 0.5f);
    EXPECT_FALSE(seen[0].stop);
    EXPECT_EQ(fb->Duration, 0.5f);
    EXPECT_TRUE(shaker_->Shaking());  // the shaker on channel 0 took it

    player->StopFeedbacks();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[1].stop);
    // The stop carries intensity 1, not the player's 0.5.
    EXPECT_EQ(seen[1].feedbackIntensity, 1);
    EXPECT_EQ(seen[1].channel, 0);
    EXPECT_FALSE(shaker_->Shaking());

    // An inactive feedback sends no event, so the count stays at two.
    fb->Active = false;
    player->PlayFeedbacks();
    EXPECT_EQ(seen.size(), 2u);
    FastBloomShakeEvents::Listeners().RemoveListener(spy);
}

}  // namespace
}  // namespace effects_test

// Virtual tweens and delayed calls on the frame loop, settings applied from TweenParams, custom
// eases made from functions, and a sequence's timeline items.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/testing/engine_fixture.h"
#include "engine/time.h"
#include "tween/ease_factory.h"
#include "tween/tween_params.h"
#include "tween/tween_types.h"
#include "tween/tweens.h"
#include "tween/virtual_tweens.h"

namespace {

using engine::Vector3;
using tween::Ease;
using tween::LoopType;
using tween::Tweens;
using tween::VirtualTweens;

// Covers tweens that hand their values to a callback instead of writing to an object, and the
// helpers around them: delayed calls, reusable settings, eases built from functions and the
// listing of a sequence. Most tests build a tween, apply settings, then step frames of 0.25 s and
// compare what the callbacks collected. Settings go on before the first frame, since that frame
// already advances the tween.
class VirtualTweensTest : public ::testing::Test {
protected:
    engine::testing::EngineFixture fixture{0.25};
};

TEST_F(VirtualTweensTest, FloatAndVectorHandEachStepsValueToTheCallback) {
    std::vector<float> fs;
    Vector3 v{};
    VirtualTweens::Float(2, 6, 1, [&](float x) { fs.push_back(x); })->SetEase(Ease::Linear);
    VirtualTweens::Vector3({0, 0, 0}, {4, 8, -4}, 0.5f, [&](Vector3 x) {
        v = x;
    })->SetEase(Ease::Linear);
    engine::Engine::RunFrame();
    EXPECT_FLOAT_EQ(v.y, 4);
    engine::Engine::RunFrames(3);
    // The first value handed over is the one after a frame's progress, 2 + 4 * 0.25 = 3; the start
    // value 2 is not reported.
    EXPECT_EQ(fs, (std::vector<float>{3, 4, 5, 6}));
    // The vector tween ended after two frames, and v still holds its end value.
    EXPECT_FLOAT_EQ(v.x, 4);
    EXPECT_FLOAT_EQ(v.z, -4);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
    EXPECT_THROW(VirtualTweens::Float(0, 1, 1, nullptr), std::invalid_argument);
}

TEST_F(VirtualTweensTest, DelayedCallFiresOnceAfterItsDelayInTheChosenTime) {
    engine::Time::SetTimeScale(0);  // game time stalled
    int unscaled = 0, scaled = 0;
    VirtualTweens::DelayedCall(0.5f, [&] { ++unscaled; });
    // The last argument selects scaled time. The call above leaves it out and so runs on unscaled
    // time.
    VirtualTweens::DelayedCall(
        0.5f, [&] { ++scaled; }, false);
    engine::Engine::RunFrame();
    EXPECT_EQ(unscaled, 0);
    engine::Engine::RunFrames(3);
    EXPECT_EQ(unscaled, 1);
    EXPECT_EQ(scaled, 0);
    engine::Time::SetTimeScale(1);
    // 0.75 s of game time is past the 0.5 s delay; the stalled frames before did not count towards
    // it.
    engine::Engine::RunFrames(3);
    EXPECT_EQ(scaled, 1);
    EXPECT_EQ(unscaled, 1);
}

TEST_F(VirtualTweensTest, EasedValueFollowsTheEaseAndClamps) {
    EXPECT_FLOAT_EQ(VirtualTweens::EasedValue(10, 20, 0.5f, Ease::Linear), 15);
    EXPECT_FLOAT_EQ(VirtualTweens::EasedValue(10, 20, 0.5f, Ease::InQuad), 12.5f);
    // Progress 2 is held at 1. Unclamped, OutQuad would give 1 - (1 - 2)^2 = 0 and thus 10 instead
    // of 20.
    EXPECT_FLOAT_EQ(VirtualTweens::EasedValue(10, 20, 2, Ease::OutQuad), 20);
}

TEST_F(VirtualTweensTest, ParamsApplyOnlyTheGivenSettingsToEachTween) {
    int completes = 0;
    tween::TweenParams params;
    params.SetEase(Ease::Linear)
        .SetLoops(2, LoopType::Yoyo)
        .SetDelay(0.25f)
        .SetId(7)
        .OnComplete([&] { ++completes; });
    std::vector<float> a, b;
    auto ta = VirtualTweens::Float(0, 1, 0.5f, [&](float x) { a.push_back(x); });
    auto tb = VirtualTweens::Float(0, 2, 0.5f, [&](float x) { b.push_back(x); });
    // Set before ApplyTo to show that a setting the params do not hold is left alone.
    tb->SetAutoKill(false);
    params.ApplyTo(*ta);
    params.ApplyTo(*tb);
    EXPECT_EQ(ta->Id(), 7);
    EXPECT_EQ(ta->Loops(), 2);
    engine::Engine::RunFrames(5);
    // The 0.25 s delay plus two loops of 0.5 s fill exactly five frames, and the delay's frame
    // reports the start value 0.
    EXPECT_EQ(a, (std::vector<float>{0, 0.5f, 1, 0.5f, 0}));  // delay, then a yoyo of two loops
    EXPECT_EQ(completes, 2);
    EXPECT_FALSE(ta->IsActive());
    EXPECT_TRUE(tb->IsActive());  // auto-kill was not among the params
    // Both tweens got id 7, but ta was auto-killed on completion, so only tb is left.
    EXPECT_EQ(Tweens::KillById(7), 1);

    params.Clear();
    auto tc = VirtualTweens::Float(0, 1, 1, [](float) {});
    // Cleared params change nothing: the id stays 0 and the loop count 1.
    params.ApplyTo(*tc);
    EXPECT_EQ(tc->Id(), 0);
    EXPECT_EQ(tc->Loops(), 1);
}

TEST_F(VirtualTweensTest, CustomEaseFromAFunctionDrivesATween) {
    auto smooth = [](float t) { return t * t * (3 - 2 * t); };
    engine::AnimationCurve curve = tween::EaseFactory::Create(smooth, 16);
    for (float t : {0.0f, 0.1f, 0.33f, 0.5f, 0.77f, 1.0f})
        EXPECT_NEAR(curve.Evaluate(t), smooth(t), 1e-4) << t;
    // Overshooting eases pass through as they are.
    auto overshoot = tween::EaseFactory::Create([](float t) { return std::sin(t * 2.5f); }, 32);
    EXPECT_NEAR(overshoot.Evaluate(0.5f), std::sin(1.25f), 1e-3);

    float value = 0;
    auto t = VirtualTweens::Float(0, 8, 1, [&](float x) { value = x; });
    // The ease is a jump at 0.5. The checks are at 0.25 and 0.75, away from the jump, where
    // samples of the curve may lie on either side.
    t->SetEase(tween::EaseFactory::Create([](float p) { return p < 0.5f ? 0.0f : 1.0f; }, 64));
    engine::Engine::RunFrame();
    EXPECT_NEAR(value, 0, 1e-3);
    engine::Engine::RunFrames(2);
    EXPECT_NEAR(value, 8, 1e-3);

    EXPECT_THROW(tween::EaseFactory::Create(nullptr), std::invalid_argument);
    EXPECT_THROW(tween::EaseFactory::Create(smooth, 0), std::invalid_argument);
}

TEST_F(VirtualTweensTest, TimelineListsItemsWithTheirKindsAndPositions) {
    auto seq = Tweens::NewSequence();
    auto move = VirtualTweens::Float(0, 1, 1, [](float) {});
    move->SetLoops(2).SetDelay(0.5f);
    auto inner = Tweens::NewSequence();
    inner->AppendInterval(0.25f);
    // The move takes 0.5 + 2 * 1 = 2.5 s, so the callback lands at 2.5. Prepending 1 s then shifts
    // them to 1 and 3.5.
    seq->Append(move).AppendCallback([] {}).Join(inner).PrependInterval(1);
    auto items = seq->Timeline();
    // ASSERT stops the test here, as the indexing below needs three items. The prepended wait
    // moves positions but is not listed as an item.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].type, tween::TweenType::Tweener);
    EXPECT_FLOAT_EQ(items[0].position, 1);
    EXPECT_FLOAT_EQ(items[0].endPosition, 3.5f);
    EXPECT_EQ(items[0].tween, move);
    EXPECT_EQ(items[1].type, tween::TweenType::Callback);
    EXPECT_FLOAT_EQ(items[1].position, 3.5f);
    // A callback has no length, so its end equals its position.
    EXPECT_FLOAT_EQ(items[1].endPosition, 3.5f);
    EXPECT_EQ(items[2].type, tween::TweenType::Sequence);
    EXPECT_EQ(tween::TypeOf(*seq), tween::TweenType::Sequence);
    EXPECT_EQ(tween::TypeOf(*move), tween::TweenType::Tweener);
}

}  // namespace

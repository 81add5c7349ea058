// Eases at sample points against values worked out from their formulas.
#include <gtest/gtest.h>

#include <cmath>

#include "tween/ease.h"

namespace {

using tween::Ease;

// Checks the ease functions in three ways: chosen points against formulas, exact results at and
// beyond both ends, and overshoot between them. Sample is one row of the first check, pairing an
// ease and an input with the expected output. The tests call Evaluate directly and need no engine
// or running tween.
struct Sample {
    Ease ease;
    float t;
    float expected;
};

TEST(TweenEase, SamplePoints) {
    const float s = 1.70158f;
    // Expected values are spelled out as arithmetic: InQuad at 0.5 is 0.5 * 0.5 = 0.25, and
    // OutQuad mirrors it as 1 - 0.25 = 0.75.
    const Sample table[] = {
        {Ease::Linear, 0.25f, 0.25f},
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InQuart, 0.5f, 0.0625f},
        {Ease::OutQuint, 0.5f, 1 - 0.03125f},
        {Ease::InOutQuint, 0.25f, 16 * std::pow(0.25f, 5)},
        {Ease::InSine, 0.5f, 1 - std::cos(0.5f * 3.14159265f / 2)},
        {Ease::OutSine, 0.5f, std::sin(0.5f * 3.14159265f / 2)},
        {Ease::InOutSine, 0.5f, 0.5f},
        {Ease::InExpo, 0.5f, std::pow(2.0f, -5)},
        {Ease::OutExpo, 0.5f, 1 - std::pow(2.0f, -5)},
        {Ease::InCirc, 0.6f, 1 - std::sqrt(1 - 0.36f)},
        {Ease::OutCirc, 0.4f, std::sqrt(1 - 0.36f)},
        {Ease::InBack, 0.5f, 0.25f * ((s + 1) * 0.5f - s)},
        {Ease::OutBounce, 0.5f, 7.5625f * (0.5f - 1.5f / 2.75f) * (0.5f - 1.5f / 2.75f) + 0.75f},
        {Ease::InBounce, 0.5f,
         1 - (7.5625f * (0.5f - 1.5f / 2.75f) * (0.5f - 1.5f / 2.75f) + 0.75f)},
        {Ease::OutElastic, 0.075f, 1.0f * std::pow(2.0f, -0.75f) * std::sin(0.0f) + 1},
    };
    for (const auto& row : table)
        EXPECT_NEAR(tween::Evaluate(row.ease, row.t), row.expected, 1e-5f)
            << "ease " << int(row.ease) << " at " << row.t;
}

TEST(TweenEase, EveryEaseStartsAtZeroEndsAtOneAndClamps) {
    // Walks the enum by number, so an ease placed after InOutBounce would not be covered.
    for (int e = int(Ease::Linear); e <= int(Ease::InOutBounce); ++e) {
        auto ease = Ease(e);
        EXPECT_EQ(tween::Evaluate(ease, 0), 0) << e;
        // Compared exactly, because a tween that ends must land on its end value without a
        // rounding error.
        EXPECT_EQ(tween::Evaluate(ease, 1), 1) << e;
        EXPECT_EQ(tween::Evaluate(ease, -2), 0) << e;
        EXPECT_EQ(tween::Evaluate(ease, 3), 1) << e;
        EXPECT_EQ(tween::Evaluate(ease, std::nanf("")), 0) << e;
    }
}

TEST(TweenEase, OvershootingEasesLeaveTheUnitRange) {
    // Only the input is clamped, not the output: InBack at 0.2 is 0.04 * (2.70158 * 0.2 -
    // 1.70158), about -0.046.
    EXPECT_LT(tween::Evaluate(Ease::InBack, 0.2f), 0);
    EXPECT_GT(tween::Evaluate(Ease::OutBack, 0.8f), 1);
    EXPECT_GT(tween::Evaluate(Ease::OutElastic, 0.1f), 1);
}

}  // namespace

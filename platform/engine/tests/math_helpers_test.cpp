// Mathf, colour conversions, rectangles, bounds, gradients and curves.
#include <gtest/gtest.h>

#include <engine/animation_curve.h>
#include <engine/bounds.h>
#include <engine/color32.h>
#include <engine/gradient.h>
#include <engine/mathf.h>
#include <engine/rect.h>

#include <cmath>

namespace enginetest {
namespace {

using namespace engine;

// Checks the numeric helpers against results that can be worked out by hand. Most cases sit in
// tables of results and expected values, compared with a small tolerance where rounding may enter
// and exactly where a byte, an edge or a key decides. Some tests change one object step by step,
// such as growing a box or switching the mode of a gradient or curve, so later checks depend on
// the earlier lines.
TEST(Mathf, InterpolationAndAngleHelpers) {
    struct Case {
        const char* what;
        float got, want;
    } cases[] = {
        {"Clamp below", Mathf::Clamp(-1.0f, 0.0f, 2.0f), 0},
        {"Lerp clamps t", Mathf::Lerp(0, 10, 1.5f), 10},
        {"LerpUnclamped", Mathf::LerpUnclamped(0, 10, 1.5f), 15},
        {"InverseLerp", Mathf::InverseLerp(2, 4, 3), 0.5f},
        {"InverseLerp of equal ends", Mathf::InverseLerp(2, 2, 3), 0},
        {"MoveTowards stops at target", Mathf::MoveTowards(0, 1, 5), 1},
        {"MoveTowards steps", Mathf::MoveTowards(0, -10, 3), -3},
        {"Repeat negative", Mathf::Repeat(-1, 3), 2},
        {"PingPong back", Mathf::PingPong(3, 2), 1},
        {"DeltaAngle wraps", Mathf::DeltaAngle(350, 10), 20},
        {"DeltaAngle negative", Mathf::DeltaAngle(10, 350), -20},
        {"LerpAngle across 0", Mathf::LerpAngle(350, 10, 0.5f), 360},
        {"SmoothStep middle", Mathf::SmoothStep(0, 1, 0.5f), 0.5f},
        {"Sign of 0", Mathf::Sign(0), 1},
        {"NextPowerOfTwo", static_cast<float>(Mathf::NextPowerOfTwo(33)), 64},
        {"ClosestPowerOfTwo", static_cast<float>(Mathf::ClosestPowerOfTwo(40)), 32},
        {"RoundToInt half to even", static_cast<float>(Mathf::RoundToInt(2.5f)), 2},
    };
    // Repeat(-1, 3) wraps to -1 + 3 = 2, and PingPong(3, 2) goes up to 2 and one back to 1.
    // LerpAngle adds half of the 20 degree turn to 350 and does not wrap, hence 360 and not 0.
    for (const auto& c : cases) EXPECT_NEAR(c.got, c.want, 1e-5f) << c.what;
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));

    float v = 0, x = 0;
    // v carries the speed from one call to the next, so it must outlive the loop body. 200 steps
    // of 0.02 make 4 seconds, over thirteen times the smoothing time, enough to settle.
    for (int i = 0; i < 200; ++i) x = Mathf::SmoothDamp(x, 10, v, 0.3f, 0.02f);
    EXPECT_NEAR(x, 10, 0.01f);
    EXPECT_LE(x, 10.0f) << "never overshoots";
}

TEST(ColorConversions, HsvAndBytesRoundTrip) {
    struct Case {
        Color rgb;
        float h, s, v;
    } cases[] = {
        {{1, 0, 0}, 0, 1, 1},        {{0, 1, 0}, 1.0f / 3, 1, 1},
        {{0, 0, 1}, 2.0f / 3, 1, 1}, {{0.5f, 0.5f, 0.5f}, 0, 0, 0.5f},
        {{1, 0, 1}, 5.0f / 6, 1, 1},
    };
    // Hue is a fraction of the full circle, so magenta at 300 degrees is 5/6. Grey has no hue of
    // its own and reports 0 with zero saturation.
    for (const auto& c : cases) {
        float h, s, v;
        Color::RGBToHSV(c.rgb, h, s, v);
        EXPECT_NEAR(h, c.h, 1e-5f);
        EXPECT_NEAR(s, c.s, 1e-5f);
        EXPECT_NEAR(v, c.v, 1e-5f);
        Color back = Color::HSVToRGB(h, s, v);
        EXPECT_NEAR(back.r, c.rgb.r, 1e-5f);
        EXPECT_NEAR(back.g, c.rgb.g, 1e-5f);
        EXPECT_NEAR(back.b, c.rgb.b, 1e-5f);
    }
    // Channels are clamped before scaling, so 1.5 gives 255 and -1 gives 0, and the product is
    // rounded: 0.5 * 255 = 127.5 becomes 128.
    EXPECT_EQ(Color32::FromColor({1.5f, 0.5f, -1, 1}), Color32(255, 128, 0, 255));
    EXPECT_EQ(Color32(255, 0, 51, 0).ToColor(), Color(1, 0, 0.2f, 0));
    EXPECT_EQ(Color32::Lerp({0, 0, 0, 0}, {200, 100, 50, 255}, 0.5f), Color32(100, 50, 25, 128));
}

TEST(RectAndBounds, ContainmentOverlapAndRays) {
    // Position then size: it covers x from 1 to 5 and y from 2 to 4. The rectangle starting at x =
    // 5 therefore only touches it, which is no overlap.
    Rect r(1, 2, 4, 2);
    EXPECT_TRUE(r.Contains({1, 2}));
    EXPECT_FALSE(r.Contains({5, 3})) << "the maximum edge is outside";
    EXPECT_TRUE(r.Overlaps(Rect(4, 3, 5, 5)));
    EXPECT_FALSE(r.Overlaps(Rect(5, 2, 1, 1)));
    EXPECT_EQ(Rect::MinMaxRect(-1, -1, 1, 3), Rect(-1, -1, 2, 4));
    EXPECT_EQ(r.PointToNormalized({3, 3}), Vector2(0.5f, 0.5f));

    // Centre then size, so the box runs from -1 to 1 on each axis. Unlike Rect, it contains its
    // maximum corner.
    Bounds b({0, 0, 0}, {2, 2, 2});
    EXPECT_TRUE(b.Contains({1, 1, 1}));
    EXPECT_FALSE(b.Contains({1.01f, 0, 0}));
    b.Encapsulate(Vector3{3, 0, 0});
    EXPECT_EQ(b.Min(), Vector3(-1, -1, -1));
    EXPECT_EQ(b.Max(), Vector3(3, 1, 1));
    // This box starts at x = 3, just where the grown one ends; for Bounds, touching counts as
    // intersecting.
    EXPECT_TRUE(b.Intersects(Bounds({3.5f, 0, 0}, {1, 1, 1})));
    EXPECT_FLOAT_EQ(b.SqrDistance({5, 0, 0}), 4);
    EXPECT_FLOAT_EQ(b.IntersectRay({-5, 0, 0}, {1, 0, 0}), 4);
    // A negative result means the ray misses, as 0 is taken by a ray that starts inside.
    EXPECT_LT(b.IntersectRay({-5, 0, 0}, {-1, 0, 0}), 0);
    EXPECT_FLOAT_EQ(b.IntersectRay({0, 0, 0}, {0, 1, 0}), 0) << "inside";
}

TEST(GradientEvaluate, BlendsOrStepsBetweenKeys) {
    Gradient g;
    EXPECT_EQ(g.Evaluate(0.3f), Color::White());
    // The colour keys come in reverse time order and still work as blue at 0 and red at 1, so 0.25
    // gives a quarter red and three quarters blue.
    g.SetKeys({{{1, 0, 0}, 1}, {{0, 0, 1}, 0}}, {{0, 0}, {1, 1}});
    Color mid = g.Evaluate(0.25f);
    EXPECT_NEAR(mid.r, 0.25f, 1e-6f);
    EXPECT_NEAR(mid.b, 0.75f, 1e-6f);
    EXPECT_NEAR(mid.a, 0.25f, 1e-6f);
    EXPECT_EQ(g.Evaluate(-1), Color(0, 0, 1, 0));
    g.SetMode(GradientMode::Fixed);
    // Fixed mode takes the next key instead of blending: at 0.25 that is the key at 1, red with
    // full alpha.
    EXPECT_EQ(g.Evaluate(0.25f), Color(1, 0, 0, 1));
    std::vector<GradientColorKey> many(12, {Color::Black(), 0.5f});
    g.SetKeys(many, {});
    EXPECT_EQ(g.ColorKeys().size(), Gradient::kMaxKeys);
}

TEST(AnimationCurveEvaluate, HermiteSegmentsAndWrapModes) {
    AnimationCurve empty;
    EXPECT_EQ(empty.Evaluate(1), 0);
    AnimationCurve line = AnimationCurve::Linear(0, 0, 2, 4);
    EXPECT_NEAR(line.Evaluate(0.5f), 1, 1e-5f);
    EXPECT_NEAR(line.Evaluate(5), 4, 1e-5f) << "clamped after the last key";
    // The line has value 2t over 0 to 2. Looping maps 2.5 to 0.5, giving 1; ping-pong runs back
    // from the end to 1.5, giving 3.
    line.SetPostWrapMode(WrapMode::Loop);
    EXPECT_NEAR(line.Evaluate(2.5f), 1, 1e-5f);
    line.SetPostWrapMode(WrapMode::PingPong);
    EXPECT_NEAR(line.Evaluate(2.5f), 3, 1e-5f);

    AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
    EXPECT_NEAR(ease.Evaluate(0.5f), 0.5f, 1e-5f);
    EXPECT_LT(ease.Evaluate(0.1f), 0.1f) << "starts slowly";

    AnimationCurve steps;
    // Added before the key at time 0 to show the sorting. Its outgoing tangent is infinite, so 1.5
    // gives 5 and nothing between 5 and 9.
    steps.AddKey({1, 5, 0, INFINITY});
    steps.AddKey(0, 2);
    steps.AddKey(2, 9);
    EXPECT_EQ(steps.Keys().front().time, 0) << "keys stay sorted";
    EXPECT_EQ(steps.Evaluate(1.5f), 5) << "an infinite tangent holds the value";
}

}  // namespace
}  // namespace enginetest

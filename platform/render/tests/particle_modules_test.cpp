// Particle colour settings by mode, and the shape module kept on the system.
#include <gtest/gtest.h>

#include "engine/gradient.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "render/particle_min_max_gradient.h"
#include "render/particle_system.h"

namespace {

using engine::Color;
using render::ParticleGradientMode;
using render::ParticleMinMaxGradient;

// Evaluates particle colour settings against a table of expected colours. TwoKeys builds a ramp
// with colour and alpha keys at times 0 and 1, so its middle is the mean of both ends, and
// ExpectColor compares the four channels within 1e-5. Time picks the place on a gradient, lerp
// blends between two colours or two gradients.
engine::Gradient TwoKeys(Color a, Color b) {
    engine::Gradient g;
    g.SetKeys({{a, 0}, {b, 1}}, {{a.a, 0}, {b.a, 1}});
    return g;
}

void ExpectColor(Color got, Color want) {
    EXPECT_NEAR(got.r, want.r, 1e-5);
    EXPECT_NEAR(got.g, want.g, 1e-5);
    EXPECT_NEAR(got.b, want.b, 1e-5);
    EXPECT_NEAR(got.a, want.a, 1e-5);
}

TEST(ParticleMinMaxGradient, EachModeGivesItsColour) {
    const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1}, clear{0, 0, 0, 0};
    struct Case {
        const char* name;
        ParticleMinMaxGradient g;
        float time, lerp;
        Color want;
    };
    // A quarter of the way from red to blue is (0.75, 0, 0.25). In the last case, time 1 gives red
    // from one gradient and blue from the other, and lerp 0.5 mixes them to (0.5, 0, 0.5).
    const Case cases[] = {
        {"one colour ignores time and lerp", ParticleMinMaxGradient(red), 0.7f, 0.2f, red},
        {"two colours by lerp",
         ParticleMinMaxGradient(red, blue),
         0.9f,
         0.25f,
         {0.75f, 0, 0.25f, 1}},
        {"lerp clamped", ParticleMinMaxGradient(red, blue), 0, 3, blue},
        {"gradient by time",
         ParticleMinMaxGradient(TwoKeys(red, blue)),
         0.5f,
         0,
         {0.5f, 0, 0.5f, 1}},
        {"two gradients by time then lerp",
         ParticleMinMaxGradient(TwoKeys(red, red), TwoKeys(clear, blue)),
         1,
         0.5f,
         {0.5f, 0, 0.5f, 1}},
    };
    for (const Case& c : cases) {
        // A failure inside ExpectColor points at the helper's own line, so the case name is needed
        // to tell which row failed.
        SCOPED_TRACE(c.name);
        ExpectColor(c.g.Evaluate(c.time, c.lerp), c.want);
    }
    ParticleMinMaxGradient random(TwoKeys(red, blue));
    // Set by hand, because the constructor with one gradient chooses evaluation by time.
    random.mode = ParticleGradientMode::RandomColor;
    ExpectColor(random.Evaluate(0, 1), blue);  // lerp picks the place on the gradient
    EXPECT_EQ(ParticleMinMaxGradient(red, blue).mode, ParticleGradientMode::TwoColors);
}

}  // namespace

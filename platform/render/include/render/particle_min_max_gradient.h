// ParticleMinMaxGradient: the colour a particle setting gives, as one colour, a gradient over
// time, or a pick between two colours or two gradients.
#pragma once

#include "engine/gradient.h"
#include "engine/math.h"

namespace render {

enum class ParticleGradientMode { Color, Gradient, TwoColors, TwoGradients, RandomColor };

struct ParticleMinMaxGradient {
    ParticleGradientMode mode = ParticleGradientMode::Color;
    engine::Color colorMin = engine::Color::White();
    engine::Color colorMax = engine::Color::White();  // the colour of Color mode
    engine::Gradient gradientMin;
    engine::Gradient gradientMax;  // the gradient of Gradient and RandomColor modes

    ParticleMinMaxGradient() = default;
    explicit ParticleMinMaxGradient(engine::Color color);
    ParticleMinMaxGradient(engine::Color min, engine::Color max);
    explicit ParticleMinMaxGradient(engine::Gradient gradient);
    ParticleMinMaxGradient(engine::Gradient min, engine::Gradient max);

    // Colour at `time` (0..1 of a particle's life or the system's duration); `lerp` (0..1) picks
    // between the two colours or gradients, and is the gradient time of RandomColor.
    engine::Color Evaluate(float time, float lerp = 1) const;
};

}  // namespace render

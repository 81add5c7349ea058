// Colours of the min-max gradient modes.
#include "render/particle_min_max_gradient.h"

#include <algorithm>

namespace render {

// Holds a colour source as a mode plus a minimum and maximum colour or gradient, and resolves it
// to one colour on request. Each constructor fills the slots its mode reads, with a lone colour or
// gradient going into the maximum slot. Evaluate then picks by mode, using time as the gradient
// position and lerp as the blend between the two ends.
ParticleMinMaxGradient::ParticleMinMaxGradient(engine::Color color) : colorMax(color) {}

ParticleMinMaxGradient::ParticleMinMaxGradient(engine::Color min, engine::Color max)
    : mode(ParticleGradientMode::TwoColors), colorMin(min), colorMax(max) {}

ParticleMinMaxGradient::ParticleMinMaxGradient(engine::Gradient gradient)
    : mode(ParticleGradientMode::Gradient), gradientMax(std::move(gradient)) {}

ParticleMinMaxGradient::ParticleMinMaxGradient(engine::Gradient min, engine::Gradient max)
    : mode(ParticleGradientMode::TwoGradients),
      gradientMin(std::move(min)),
      gradientMax(std::move(max)) {}

engine::Color ParticleMinMaxGradient::Evaluate(float time, float lerp) const {
    lerp = std::clamp(lerp, 0.0f, 1.0f);
    switch (mode) {
        case ParticleGradientMode::Color:
            return colorMax;
        case ParticleGradientMode::Gradient:
            return gradientMax.Evaluate(time);
        case ParticleGradientMode::TwoColors:
            return engine::Color::Lerp(colorMin, colorMax, lerp);
        case ParticleGradientMode::TwoGradients:
            return engine::Color::Lerp(gradientMin.Evaluate(time), gradientMax.Evaluate(time),
                                       lerp);
        // Here lerp is the position in the gradient and time is ignored, so the caller supplies
        // the random number.
        case ParticleGradientMode::RandomColor:
            return gradientMax.Evaluate(lerp);
    }
    // Reached only when mode holds a value outside the cases above.
    return colorMax;
}

}  // namespace render

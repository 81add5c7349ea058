// EaseFactory: custom eases made from a function of progress, as curves a tween's
// SetEase(curve) takes.
#pragma once

#include <functional>

#include "engine/animation_curve.h"

namespace tween {

class EaseFactory {
public:
    // A curve through ease(t) at `samples` + 1 evenly spaced points of [0, 1], with slopes taken
    // from the function, so it follows a smooth function closely between the points.
    // Throws std::invalid_argument for an empty function or fewer than 1 sample.
    static engine::AnimationCurve Create(const std::function<float(float)>& ease, int samples = 32);
};

}  // namespace tween

// VirtualTweens: tweens of values no object holds (each step hands the value to a callback) and
// calls made after a delay, run by the tween engine like any other tween.
#pragma once

#include <functional>

#include "engine/math.h"
#include "tween/ease.h"
#include "tween/tween.h"

namespace tween {

class VirtualTweens {
public:
    static TweenerPtr<float> Float(float from, float to, float duration,
                                   std::function<void(float)> on_update);
    static TweenerPtr<engine::Vector3> Vector3(engine::Vector3 from, engine::Vector3 to,
                                               float duration,
                                               std::function<void(engine::Vector3)> on_update);
    // Calls `callback` once `delay` seconds have run (unscaled time with ignore_time_scale).
    static TweenPtr DelayedCall(float delay, std::function<void()> callback,
                                bool ignore_time_scale = true);
    // The value between from and to at `progress` (0..1, clamped) of the given ease.
    static float EasedValue(float from, float to, float progress, Ease ease);
};

}  // namespace tween

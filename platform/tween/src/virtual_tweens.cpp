// Tweens of values held by no object, and delayed calls, on the running tween list.
#include "tween/virtual_tweens.h"

#include <algorithm>
#include <stdexcept>

#include "tween/tweens.h"

namespace tween {

// Wraps a caller's callback as the setter of a tween, so a free-standing value runs on the same
// list as other tweens. Float, Vector3 and DelayedCall reject an empty callback at once, before a
// tween is added.
TweenerPtr<float> VirtualTweens::Float(float from, float to, float duration,
                                       std::function<void(float)> on_update) {
    if (!on_update) throw std::invalid_argument("virtual tween needs a callback");
    return Tweens::Float(from, to, duration, [f = std::move(on_update)](const float& v) { f(v); });
}

TweenerPtr<engine::Vector3> VirtualTweens::Vector3(engine::Vector3 from, engine::Vector3 to,
                                                   float duration,
                                                   std::function<void(engine::Vector3)> on_update) {
    if (!on_update) throw std::invalid_argument("virtual tween needs a callback");
    return Tweens::To<engine::Vector3>(
        [from] { return from; }, [f = std::move(on_update)](const engine::Vector3& v) { f(v); }, to,
        duration);
}

TweenPtr VirtualTweens::DelayedCall(float delay, std::function<void()> callback,
                                    bool ignore_time_scale) {
    if (!callback) throw std::invalid_argument("delayed call needs a callback");
    // The delay is the tween's length and its value is ignored; completion makes the call. A delay
    // of 0 or less still waits for the tween's first step.
    auto t = Tweens::Float(0, 1, std::max(0.0f, delay), [](const float&) {});
    t->SetEase(Ease::Linear).SetUpdate(ignore_time_scale).OnComplete(std::move(callback));
    return t;
}

float VirtualTweens::EasedValue(float from, float to, float progress, Ease ease) {
    // The result is not clamped, so an overshooting ease can leave the range between from and to.
    return from + (to - from) * Evaluate(ease, progress);
}

}  // namespace tween

// Custom eases sampled from a function into a Hermite curve.
#include "tween/ease_factory.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace tween {

engine::AnimationCurve EaseFactory::Create(const std::function<float(float)>& ease, int samples) {
    if (!ease) throw std::invalid_argument("ease function is empty");
    if (samples < 1) throw std::invalid_argument("ease needs at least one sample");
    std::vector<float> values(size_t(samples) + 1);
    for (int i = 0; i <= samples; ++i) values[size_t(i)] = ease(float(i) / float(samples));
    // Slopes from the function around each point (one-sided at the ends).
    const float h = 1.0f / float(samples) / 8.0f;
    std::vector<engine::Keyframe> keys;
    keys.reserve(values.size());
    for (int i = 0; i <= samples; ++i) {
        float t = float(i) / float(samples);
        float lo = std::max(0.0f, t - h), hi = std::min(1.0f, t + h);
        float slope = (ease(hi) - ease(lo)) / (hi - lo);
        keys.push_back(engine::Keyframe{t, values[size_t(i)], slope, slope});
    }
    return engine::AnimationCurve(std::move(keys));
}

}  // namespace tween

// AnimationCurve keys and Hermite evaluation.
#include "engine/animation_curve.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Holds keys in time order and blends between two neighbours with a cubic Hermite polynomial. The
// constructor sorts and AddKey inserts in place, because WrapTime takes the range from the first
// and last key and Evaluate searches forward for the segment. Evaluate first maps the time into
// that range, then picks the segment and blends its values and tangents.
AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
    std::stable_sort(keys_.begin(), keys_.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    // Equal times would divide by zero in the slope, so a single key with v0 stands for the whole
    // curve.
    if (t0 == t1) return AnimationCurve({{t0, v0, 0, 0}});
    float slope = (v1 - v0) / (t1 - t0);
    return AnimationCurve({{t0, v0, 0, slope}, {t1, v1, slope, 0}});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float value) {
    return AnimationCurve({{t0, value, 0, 0}, {t1, value, 0, 0}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    if (t0 == t1) return AnimationCurve({{t0, v0, 0, 0}});
    return AnimationCurve({{t0, v0, 0, 0}, {t1, v1, 0, 0}});
}

size_t AnimationCurve::AddKey(Keyframe key) {
    // upper_bound places the key behind others of the same time, the order the stable sort also
    // gives.
    auto it = std::upper_bound(keys_.begin(), keys_.end(), key.time,
                               [](float t, const Keyframe& k) { return t < k.time; });
    return static_cast<size_t>(keys_.insert(it, key) - keys_.begin());
}

void AnimationCurve::RemoveKey(size_t index) {
    if (index < keys_.size()) keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(index));
}

// Needs at least one key; Evaluate returns early for an empty curve.
float AnimationCurve::WrapTime(float time) const {
    float start = keys_.front().time, end = keys_.back().time;
    float length = end - start;
    if (length <= 0) return start;
    // A time inside the range, both ends included, takes the Clamp path, so a looping curve still
    // gives its last key exactly at the end.
    WrapMode mode = time < start ? pre_ : (time > end ? post_ : WrapMode::Clamp);
    float local = time - start;
    switch (mode) {
        case WrapMode::Loop:
            // floor rounds towards minus infinity, so times before the start wrap too: with keys
            // from 0 to 2, time -0.5 becomes 1.5.
            return start + (local - std::floor(local / length) * length);
        case WrapMode::PingPong: {
            // The period is there and back: with keys from 0 to 2, time 3 gives r = 3 and is
            // mirrored to 1.
            float r = local - std::floor(local / (2 * length)) * (2 * length);
            return start + (r <= length ? r : 2 * length - r);
        }
        default:
            return std::clamp(time, start, end);
    }
}

float AnimationCurve::Evaluate(float time) const {
    if (keys_.empty()) return 0;
    if (keys_.size() == 1) return keys_.front().value;
    float t = WrapTime(time);
    size_t i = 1;
    while (i < keys_.size() - 1 && keys_[i].time < t) ++i;
    const Keyframe& a = keys_[i - 1];
    const Keyframe& b = keys_[i];
    float dt = b.time - a.time;
    if (dt <= 0) return b.value;
    // An infinite tangent makes a step that holds the left value; in the polynomial it could yield
    // NaN.
    if (std::isinf(a.outTangent) || std::isinf(b.inTangent)) return a.value;
    float u = (t - a.time) / dt;
    float u2 = u * u, u3 = u2 * u;
    float h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u;
    float h01 = -2 * u3 + 3 * u2, h11 = u3 - u2;
    // Tangents are slopes per unit of time while u runs from 0 to 1, hence the factor dt. From 0
    // to 10 over 2 seconds with both slopes 5, u = 0.5 gives 1.25 + 5 - 1.25 = 5.
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

}  // namespace engine

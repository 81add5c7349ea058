// AnimationCurve: keyframes with tangents, evaluated as cubic Hermite segments.
#pragma once

#include <cstddef>
#include <vector>

namespace engine {

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
    friend bool operator==(const Keyframe&, const Keyframe&) = default;
};

enum class WrapMode { Clamp, Loop, PingPong };

class AnimationCurve {
public:
    AnimationCurve() = default;
    // Keys are kept sorted by time; an equal time replaces nothing, both stay in order given.
    explicit AnimationCurve(std::vector<Keyframe> keys);
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    static AnimationCurve Constant(float t0, float t1, float value);
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);

    const std::vector<Keyframe>& Keys() const { return keys_; }
    size_t Length() const { return keys_.size(); }
    // Inserts in time order; returns the key's index.
    size_t AddKey(Keyframe key);
    size_t AddKey(float time, float value) { return AddKey(Keyframe{time, value, 0, 0}); }
    void RemoveKey(size_t index);

    WrapMode PreWrapMode() const { return pre_; }
    WrapMode PostWrapMode() const { return post_; }
    void SetPreWrapMode(WrapMode m) { pre_ = m; }
    void SetPostWrapMode(WrapMode m) { post_ = m; }

    // 0 without keys; the one key's value with one key. A segment whose end tangents are
    // infinite steps (holds its start value).
    float Evaluate(float time) const;

    friend bool operator==(const AnimationCurve&, const AnimationCurve&) = default;

private:
    float WrapTime(float time) const;
    std::vector<Keyframe> keys_;
    WrapMode pre_ = WrapMode::Clamp;
    WrapMode post_ = WrapMode::Clamp;
};

}  // namespace engine

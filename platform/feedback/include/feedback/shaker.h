// Shakers of the feedback-effects stand-in: components that listen on a channel for shake
// events and, while shaking, write a curve's value into their target each frame. Nothing moves
// but the state tests read. Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "engine/animation_curve.h"
#include "engine/component.h"
#include "engine/event.h"
#include "engine/math.h"

namespace feedback {

// What a feedback broadcasts to the shakers of its channel.
struct ShakeRequest {
    int channel = 0;
    float duration = 0.2f;
    float feedbackIntensity = 1;
    bool stop = false;  // stop the shakes instead of starting one
    bool relativeValues = true;
    bool resetShakerValuesAfterShake = true;
    bool resetTargetValuesAfterShake = true;
    bool unscaledTime = false;
    engine::AnimationCurve curve = engine::AnimationCurve({{0, 0}, {0.5f, 1}, {1, 0}});
    float remapZero = 0;
    float remapOne = 1;
};

class ShakeEvents {
public:
    // Every listening shaker whose channel matches receives the request.
    static void Trigger(const ShakeRequest& request);
    static engine::Event<const ShakeRequest&>& Listeners();
};

class Shaker : public engine::Component {
public:
    int Channel = 0;
    float ShakeDuration = 0.2f;
    bool PlayOnAwake = false;
    bool Interruptible = true;
    bool RelativeValues = true;
    engine::AnimationCurve ShakeCurve = engine::AnimationCurve({{0, 0}, {0.5f, 1}, {1, 0}});
    float RemapZero = 0;
    float RemapOne = 1;

    bool Shaking() const { return shaking_; }
    bool Listening() const { return listening_; }
    // Events of other channels are ignored.
    bool CheckEventAllowed(int channel) const { return channel == Channel; }

    void StartShaking();
    void StopShaking();
    void StartListening();
    void StopListening();
    // Back to the values saved before the last shake that asked for a reset.
    void ResetShakerValues();

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void Update() override;
    // The target's value at the start of a shake.
    virtual void GrabInitialValues() {}
    // Writes the curve's remapped value at normalised time t (0..1).
    virtual void ShakeStep(float value) = 0;
    virtual void ResetTargetValues() {}
    float Remapped(float t) const;

private:
    void OnShake(const ShakeRequest& r);
    bool shaking_ = false;
    bool listening_ = false;
    bool reset_target_after_ = true;
    bool reset_shaker_after_ = false;
    bool unscaled_ = false;
    double started_ = 0;
    struct Saved {
        float duration;
        engine::AnimationCurve curve;
        bool relative;
        float zero, one;
    } saved_{};
    bool has_saved_ = false;
    engine::Callback<void(const ShakeRequest&)> listener_;
};

// Shakes the object's local scale: scale = initial (+ when relative) value on every axis
// enabled in Axes.
class ScaleShaker : public Shaker {
public:
    engine::Vector3 Axes{1, 1, 1};
    engine::Vector3 InitialScale() const { return initial_; }

protected:
    void GrabInitialValues() override;
    void ShakeStep(float value) override;
    void ResetTargetValues() override;

private:
    engine::Vector3 initial_{1, 1, 1};
};

}  // namespace feedback

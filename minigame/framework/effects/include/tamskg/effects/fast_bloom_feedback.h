// Adapters that let the feedback-effects stand-in animate the stand-alone FastBloom:
// FastBloomFeedback broadcasts a bloom-shake event on its channel when played (and a stop event
// when stopped); FastBloomShaker, on the bloom's object, listens while enabled and writes
// BloomAmount and BloomThreshold from two remapped curves, optionally relative to the values
// the bloom had when the shake began. Main thread only.
#pragma once

#include "engine/animation_curve.h"
#include "engine/callback.h"
#include "engine/event.h"
#include "engine/handle.h"
#include "feedback/feedback_player.h"
#include "feedback/shaker.h"
#include "tamskg/effects/fast_bloom.h"

namespace CasualGame::Holvi {

// The bloom-shake event.
struct FastBloomShakeEvent {
    engine::AnimationCurve intensity;
    float duration = 0.2f;
    float remapIntensityZero = 0, remapIntensityOne = 1;
    engine::AnimationCurve threshold;
    float remapThresholdZero = 0, remapThresholdOne = 0;
    bool relativeValues = true;
    float feedbackIntensity = 1;
    int channel = 0;
    bool resetShakerValuesAfterShake = true;
    bool resetTargetValuesAfterShake = true;
    bool forwardDirection = true;
    bool unscaledTime = false;
    bool stop = false;
};

class FastBloomShakeEvents {
public:
    static void Trigger(const FastBloomShakeEvent& e);
    static engine::Event<const FastBloomShakeEvent&>& Listeners();
};

inline engine::AnimationCurve BloomShakeCurve() {
    return engine::AnimationCurve({{0, 0}, {0.5f, 1}, {1, 0}});
}

class FastBloomFeedback : public feedback::Feedback {
public:
    static constexpr bool FeedbackTypeAuthorized = true;
    float ShakeDuration = 0.2f;
    bool ResetShakerValuesAfterShake = true;
    bool ResetTargetValuesAfterShake = true;
    bool RelativeValues = true;
    engine::AnimationCurve ShakeIntensity = BloomShakeCurve();
    float RemapIntensityZero = 0;
    float RemapIntensityOne = 1;
    engine::AnimationCurve ShakeThreshold = BloomShakeCurve();
    float RemapThresholdZero = 0;
    float RemapThresholdOne = 0;

    FastBloomFeedback() { Duration = ShakeDuration; }

protected:
    void Initialization(feedback::FeedbackPlayer& player) override;
    void CustomPlay(engine::Vector3 position, float intensity) override;
    void CustomStop() override;
};

class FastBloomShaker : public feedback::Shaker {
public:
    bool RelativeValues = true;
    engine::AnimationCurve ShakeIntensity = BloomShakeCurve();
    float RemapIntensityZero = 0;
    float RemapIntensityOne = 10;
    engine::AnimationCurve ShakeThreshold = BloomShakeCurve();
    float RemapThresholdZero = 0;
    float RemapThresholdOne = 0;

    engine::Handle<FastBloom> _volume;
    float _initialIntensity = 0;
    float _initialThreshold = 0;

    float _originalShakeDuration = 0;
    bool _originalRelativeIntensity = true;
    engine::AnimationCurve _originalShakeIntensity;
    float _originalRemapIntensityZero = 0, _originalRemapIntensityOne = 0;
    engine::AnimationCurve _originalShakeThreshold;
    float _originalRemapThresholdZero = 0, _originalRemapThresholdOne = 0;

    FastBloomShaker();
    static void RegisterType();
    // Back to the values saved before the last shake that asked for it.
    void ResetBloomShakerValues();
    void Stop();

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void Update() override;
    void GrabInitialValues() override;
    // value: the shake's normalised time (the base curve is the identity).
    void ShakeStep(float value) override;
    void ResetTargetValues() override;

private:
    void OnBloomShake(const FastBloomShakeEvent& e);
    void StartBloomListening();
    void StopBloomListening();
    engine::Callback<void(const FastBloomShakeEvent&)> listener_;
    bool listening_ = false;
    bool forward_ = true;
    bool unscaled_ = false;
    bool reset_target_after_ = true;
    bool reset_shaker_after_ = false;
    bool has_saved_ = false;
    double started_ = 0;
};

}  // namespace CasualGame::Holvi

// The bloom-shake event, its feedback and its shaker.
#include "tamskg/effects/fast_bloom_feedback.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/time.h"
#include "engine/type_registry.h"

namespace CasualGame::Holvi {
namespace {

// Carries a bloom shake from feedbacks to shakers over one shared event: FastBloomFeedback fills a
// FastBloomShakeEvent and triggers it, and an enabled FastBloomShaker that accepts the channel
// applies it to the FastBloom found through its own component lookup. OnBloomShake saves the
// shaker's settings if asked, takes over those of the event and starts the shake. Update then
// turns elapsed time into a position, ShakeStep writes the bloom values for it, and Stop ends the
// shake and restores what the event asked to have restored.
struct BloomShakeState {
    engine::Event<const FastBloomShakeEvent&> shake;
};
void ResetState();
// Hooks the module reset on the first call made while the engine is initialised; earlier calls
// just return the state and leave the hook to a later one. The flag keeps the reset from being
// registered twice.
BloomShakeState& State() {
    static BloomShakeState state;
    static bool hooked = false;
    if (!hooked && engine::Engine::IsInitialized()) {
        hooked = true;
        engine::Engine::RegisterModuleReset(&ResetState);
    }
    return state;
}
// Assigns into the same static object, so the listeners go but references handed out by
// Listeners() stay valid.
void ResetState() {
    State() = BloomShakeState{};
}

// A curve value of 0 gives zero and 1 gives one, so 0.5 between 1 and 3 gives 2. The result isn't
// clamped: a curve that overshoots 1 goes past one.
float Remap(const engine::AnimationCurve& curve, float t, float zero, float one) {
    return zero + (one - zero) * curve.Evaluate(t);
}

// The event carrying a feedback's curves, remaps and duration; callers add the rest.
FastBloomShakeEvent SettingsEvent(const FastBloomFeedback& f) {
    FastBloomShakeEvent e;
    e.intensity = f.ShakeIntensity;
    e.duration = f.ShakeDuration;
    e.remapIntensityZero = f.RemapIntensityZero;
    e.remapIntensityOne = f.RemapIntensityOne;
    e.threshold = f.ShakeThreshold;
    e.remapThresholdZero = f.RemapThresholdZero;
    e.remapThresholdOne = f.RemapThresholdOne;
    e.relativeValues = f.RelativeValues;
    return e;
}

}  // namespace

void FastBloomShakeEvents::Trigger(const FastBloomShakeEvent& e) {
    State().shake.Invoke(e);
}
engine::Event<const FastBloomShakeEvent&>& FastBloomShakeEvents::Listeners() {
    return State().shake;
}

void FastBloomFeedback::Initialization(feedback::FeedbackPlayer&) {
    Duration = ShakeDuration;
}

void FastBloomFeedback::CustomPlay(engine::Vector3, float intensity) {
    if (!Active || !FeedbackTypeAuthorized) return;
    // Read again on each play, so a ShakeDuration changed after Initialization still counts.
    Duration = ShakeDuration;
    FastBloomShakeEvent e = SettingsEvent(*this);
    e.feedbackIntensity = intensity;
    e.channel = Channel;
    e.resetShakerValuesAfterShake = ResetShakerValuesAfterShake;
    e.resetTargetValuesAfterShake = ResetTargetValuesAfterShake;
    FastBloomShakeEvents::Trigger(e);
}

// Doesn't test Active as CustomPlay does, so a feedback switched off in the meantime still sends
// its stop.
void FastBloomFeedback::CustomStop() {
    FastBloomShakeEvent e = SettingsEvent(*this);
    e.feedbackIntensity = 1;
    e.channel = 0;
    e.stop = true;
    FastBloomShakeEvents::Trigger(e);
}

FastBloomShaker::FastBloomShaker() {
    // The base times the shake and hands ShakeStep its normalised time.
    ShakeCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    feedback::Shaker::RelativeValues = false;
    RemapZero = 0;
    RemapOne = 1;
}

void FastBloomShaker::RegisterType() {
    constexpr const char* kName = "CasualGame.Holvi.FastBloomShaker";
    if (engine::TypeRegistry::Find(kName)) return;
    engine::TypeRegistry::Register<FastBloomShaker>(kName)
        .Field("RelativeValues", &FastBloomShaker::RelativeValues)
        .Field("ShakeIntensity", &FastBloomShaker::ShakeIntensity)
        .Field("RemapIntensityZero", &FastBloomShaker::RemapIntensityZero)
        .Field("RemapIntensityOne", &FastBloomShaker::RemapIntensityOne)
        .Field("ShakeThreshold", &FastBloomShaker::ShakeThreshold)
        .Field("RemapThresholdZero", &FastBloomShaker::RemapThresholdZero)
        .Field("RemapThresholdOne", &FastBloomShaker::RemapThresholdOne);
}

// The handle may stay empty when there is no FastBloom; the methods that use it then leave the
// bloom values alone.
void FastBloomShaker::OnCreated() {
    _volume = GetComponent<FastBloom>();
}

void FastBloomShaker::OnEnabled() {
    StartBloomListening();
}

// Stops listening first, then ends a running shake, since no further Update should be relied on to
// finish it and restore the values.
void FastBloomShaker::OnDisabled() {
    StopBloomListening();
    if (Shaking()) Stop();
}

// The flag prevents a second listener, which would handle every event twice. The callback holds a
// handle and not a bare pointer, so an event after the shaker is gone finds nothing to call, and
// listener_ is kept because removal needs the same callback.
void FastBloomShaker::StartBloomListening() {
    if (listening_) return;
    listening_ = true;
    listener_ = engine::Callback<void(const FastBloomShakeEvent&)>(
        [h = engine::Handle<FastBloomShaker>(this)](const FastBloomShakeEvent& e) {
            if (FastBloomShaker* s = h.Get()) s->OnBloomShake(e);
        });
    State().shake.AddListener(listener_);
}

void FastBloomShaker::StopBloomListening() {
    if (!listening_) return;
    listening_ = false;
    State().shake.RemoveListener(listener_);
}

// These values are the base of relative shakes and what ResetTargetValues writes back, so they
// have to be read before ShakeStep changes the bloom.
void FastBloomShaker::GrabInitialValues() {
    if (FastBloom* b = _volume.Get()) {
        _initialIntensity = b->BloomAmount;
        _initialThreshold = b->BloomThreshold;
    }
}

void FastBloomShaker::ShakeStep(float t) {
    FastBloom* b = _volume.Get();
    if (!b) return;
    // A backward shake reads the curves from their end: t = 0.25 becomes 0.75.
    t = std::clamp(forward_ ? t : 1 - t, 0.0f, 1.0f);
    float amount = Remap(ShakeIntensity, t, RemapIntensityZero, RemapIntensityOne);
    float threshold = Remap(ShakeThreshold, t, RemapThresholdZero, RemapThresholdOne);
    // With an initial amount of 1 and a curve result of 0.5, a relative shake writes 1.5 and an
    // absolute one 0.5.
    b->BloomAmount = RelativeValues ? _initialIntensity + amount : amount;
    b->BloomThreshold = RelativeValues ? _initialThreshold + threshold : threshold;
}

void FastBloomShaker::ResetTargetValues() {
    if (!reset_target_after_) return;
    if (FastBloom* b = _volume.Get()) {
        b->BloomAmount = _initialIntensity;
        b->BloomThreshold = _initialThreshold;
    }
}

// Clearing has_saved_ makes each save good for one restore, so a later call can't overwrite
// settings changed since.
void FastBloomShaker::ResetBloomShakerValues() {
    if (!has_saved_) return;
    has_saved_ = false;
    ShakeDuration = _originalShakeDuration;
    RelativeValues = _originalRelativeIntensity;
    ShakeIntensity = _originalShakeIntensity;
    RemapIntensityZero = _originalRemapIntensityZero;
    RemapIntensityOne = _originalRemapIntensityOne;
    ShakeThreshold = _originalShakeThreshold;
    RemapThresholdZero = _originalRemapThresholdZero;
    RemapThresholdOne = _originalRemapThresholdOne;
}

void FastBloomShaker::Stop() {
    StopShaking();  // resets the target when the shake asked for it
    if (reset_shaker_after_) ResetBloomShakerValues();
}

void FastBloomShaker::OnBloomShake(const FastBloomShakeEvent& e) {
    if (!CheckEventAllowed(e.channel) || !IsActiveAndEnabled()) return;
    // Comes before the stop branch, so a running shake that isn't Interruptible ignores stop
    // events as well as new shakes.
    if (Shaking() && !Interruptible) return;
    if (e.stop) {
        if (Shaking()) Stop();
        return;
    }
    // Has to happen before the assignments below, which overwrite these same fields with the
    // event's values.
    if (e.resetShakerValuesAfterShake) {
        _originalShakeDuration = ShakeDuration;
        _originalRelativeIntensity = RelativeValues;
        _originalShakeIntensity = ShakeIntensity;
        _originalRemapIntensityZero = RemapIntensityZero;
        _originalRemapIntensityOne = RemapIntensityOne;
        _originalShakeThreshold = ShakeThreshold;
        _originalRemapThresholdZero = RemapThresholdZero;
        _originalRemapThresholdOne = RemapThresholdOne;
        has_saved_ = true;
    }
    // Read again when the shake ends, so the last accepted event decides what Stop restores.
    reset_shaker_after_ = e.resetShakerValuesAfterShake;
    reset_target_after_ = e.resetTargetValuesAfterShake;
    unscaled_ = e.unscaledTime;
    forward_ = e.forwardDirection;
    ShakeDuration = e.duration;
    ShakeIntensity = e.intensity;
    RelativeValues = e.relativeValues;
    // The feedback intensity scales both ends of the intensity range but not the threshold: a
    // remap of 0 to 2 played at 0.5 runs from 0 to 1.
    RemapIntensityZero = e.remapIntensityZero * e.feedbackIntensity;
    RemapIntensityOne = e.remapIntensityOne * e.feedbackIntensity;
    ShakeThreshold = e.threshold;
    RemapThresholdZero = e.remapThresholdZero;
    RemapThresholdOne = e.remapThresholdOne;
    // Update must read the same clock, as the difference between scaled and unscaled time would
    // not be the time elapsed; unscaled_ is therefore set first.
    started_ = unscaled_ ? engine::Time::UnscaledTime() : engine::Time::GameTime();
    StartShaking();
}

void FastBloomShaker::Update() {
    if (!Shaking()) return;
    double now = unscaled_ ? engine::Time::UnscaledTime() : engine::Time::GameTime();
    // Half a second into a two-second shake gives 0.25. A duration of zero or less counts as
    // finished, which gives one step at the end position and then the stop.
    float t = ShakeDuration > 0 ? float((now - started_) / ShakeDuration) : 1;
    // The last step is held at exactly 1, so the end of the curves is applied even when a long
    // frame jumps past it, and only then does Stop run.
    ShakeStep(std::min(t, 1.0f));
    if (t >= 1) Stop();
}

}  // namespace CasualGame::Holvi

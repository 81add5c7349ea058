// Shake events on channels and the shakers that listen to them.
#include "feedback/shaker.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/time.h"

namespace feedback {
namespace {

// One event serves all channels; each shaker filters by channel in OnShake.
struct FeedbackState {
    engine::Event<const ShakeRequest&> shake;
};
void Reset();
FeedbackState& State() {
    static FeedbackState s;
    static bool registered = false;
    // The state can be used before the engine is up, so the reset hook is registered on the first
    // call that finds it initialised, and only once.
    if (!registered && engine::Engine::IsInitialized()) {
        registered = true;
        engine::Engine::RegisterModuleReset(&Reset);
    }
    return s;
}
void Reset() {
    // Assigns in place, so references handed out by Listeners() still refer to the live event, now
    // without its listeners.
    State() = FeedbackState{};
}

double Now(bool unscaled) {
    return unscaled ? engine::Time::UnscaledTime() : engine::Time::GameTime();
}

}  // namespace

void ShakeEvents::Trigger(const ShakeRequest& request) {
    State().shake.Invoke(request);
}
engine::Event<const ShakeRequest&>& ShakeEvents::Listeners() {
    return State().shake;
}

void Shaker::StartListening() {
    if (listening_) return;
    listening_ = true;
    listener_ = engine::Callback<void(const ShakeRequest&)>(
        [h = engine::Handle<Shaker>(this)](const ShakeRequest& r) {
            if (Shaker* s = h.Get()) s->OnShake(r);
        });
    State().shake.AddListener(listener_);
}

void Shaker::StopListening() {
    if (!listening_) return;
    listening_ = false;
    State().shake.RemoveListener(listener_);
}

void Shaker::OnEnabled() {
    StartListening();
    if (PlayOnAwake) StartShaking();
}

void Shaker::OnDisabled() {
    StopListening();
    if (shaking_) StopShaking();
}

float Shaker::Remapped(float t) const {
    float c = ShakeCurve.Evaluate(std::clamp(t, 0.0f, 1.0f));
    return RemapZero + (RemapOne - RemapZero) * c;
}

void Shaker::StartShaking() {
    if (shaking_ && !Interruptible) return;
    // A restart in mid-shake keeps the first initial values; grabbing again would take a shaken
    // scale for the resting one.
    if (!shaking_) GrabInitialValues();
    shaking_ = true;
    started_ = Now(unscaled_);
    // Applies the curve's start at once instead of waiting for the next Update.
    ShakeStep(Remapped(0));
}

void Shaker::StopShaking() {
    shaking_ = false;
    if (reset_target_after_) ResetTargetValues();
    if (reset_shaker_after_) ResetShakerValues();
}

void Shaker::ResetShakerValues() {
    // Without saved settings there is nothing to restore, and clearing the flag below makes a
    // second call harmless.
    if (!has_saved_) return;
    ShakeDuration = saved_.duration;
    ShakeCurve = saved_.curve;
    RelativeValues = saved_.relative;
    RemapZero = saved_.zero;
    RemapOne = saved_.one;
    has_saved_ = false;
}

void Shaker::OnShake(const ShakeRequest& r) {
    if (!CheckEventAllowed(r.channel) || !IsActiveAndEnabled()) return;
    if (shaking_ && !Interruptible) return;
    // Checked before the settings are copied, so a stop request's duration and curve are ignored.
    if (r.stop) {
        if (shaking_) StopShaking();
        return;
    }
    if (r.resetShakerValuesAfterShake) {
        saved_ = {ShakeDuration, ShakeCurve, RelativeValues, RemapZero, RemapOne};
        has_saved_ = true;
    }
    reset_shaker_after_ = r.resetShakerValuesAfterShake;
    reset_target_after_ = r.resetTargetValuesAfterShake;
    // Must be set before StartShaking, which picks the clock for started_ by it; Update measures
    // with the same clock.
    unscaled_ = r.unscaledTime;
    ShakeDuration = r.duration;
    ShakeCurve = r.curve;
    RelativeValues = r.relativeValues;
    // Intensity scales both ends of the range: remapOne 2 at intensity 0.5 gives RemapOne 1.
    RemapZero = r.remapZero * r.feedbackIntensity;
    RemapOne = r.remapOne * r.feedbackIntensity;
    StartShaking();
}

void Shaker::Update() {
    if (!shaking_) return;
    double elapsed = Now(unscaled_) - started_;
    // A duration of 0 counts as complete, so such a shake ends on the next Update.
    float t = ShakeDuration > 0 ? float(elapsed / ShakeDuration) : 1;
    // Remapped clamps t, so the final step shows the curve's end before StopShaking may restore
    // the target.
    ShakeStep(Remapped(t));
    if (t >= 1) StopShaking();
}

void ScaleShaker::GrabInitialValues() {
    initial_ = GetTransform().LocalScale();
}

void ScaleShaker::ShakeStep(float v) {
    // Each step builds on initial_, not on the current scale, so steps never add up. With an
    // initial 1, v 1 and an axis weight of 1, relative gives 2 and absolute gives 1; a weight of 0
    // keeps the initial value.
    engine::Vector3 base = RelativeValues ? initial_ : engine::Vector3{};
    engine::Vector3 s = initial_;
    if (Axes.x != 0) s.x = base.x + v * Axes.x;
    if (Axes.y != 0) s.y = base.y + v * Axes.y;
    if (Axes.z != 0) s.z = base.z + v * Axes.z;
    GetTransform().SetLocalScale(s);
}

void ScaleShaker::ResetTargetValues() {
    GetTransform().SetLocalScale(initial_);
}

}  // namespace feedback

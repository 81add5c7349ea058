// Tween settings kept apart from a tween and applied through its setters.
#include "tween/tween_params.h"

namespace tween {

// Collects optional settings and replays them on a tween, so one set can configure several tweens.
// Setters store raw values and return the object for chaining; ApplyTo then calls the matching
// Tween setter for what was given, and that is where limits such as a negative delay becoming 0
// are enforced. Settings that were not given leave the tween's own values alone.
TweenParams& TweenParams::SetId(int id) {
    id_ = id;
    return *this;
}
TweenParams& TweenParams::SetTarget(const void* target) {
    target_ = target;
    return *this;
}
TweenParams& TweenParams::SetEase(Ease ease) {
    ease_ = ease;
    // At most one of ease_ and curve_ is set, so the last SetEase call decides and their order in
    // ApplyTo does not matter.
    curve_.reset();
    return *this;
}
TweenParams& TweenParams::SetEase(engine::AnimationCurve curve) {
    curve_ = std::move(curve);
    ease_.reset();
    return *this;
}
TweenParams& TweenParams::SetLoops(int loops, LoopType type) {
    loops_ = std::pair{loops, type};
    return *this;
}
TweenParams& TweenParams::SetDelay(float seconds) {
    delay_ = seconds;
    return *this;
}
TweenParams& TweenParams::SetRelative(bool relative) {
    relative_ = relative;
    return *this;
}
TweenParams& TweenParams::SetUpdate(bool unscaled) {
    unscaled_ = unscaled;
    return *this;
}
TweenParams& TweenParams::SetAutoKill(bool auto_kill) {
    auto_kill_ = auto_kill;
    return *this;
}
TweenParams& TweenParams::SetTimeScale(float scale) {
    time_scale_ = scale;
    return *this;
}
TweenParams& TweenParams::OnStart(std::function<void()> callback) {
    on_start_ = std::move(callback);
    return *this;
}
TweenParams& TweenParams::OnUpdate(std::function<void()> callback) {
    on_update_ = std::move(callback);
    return *this;
}
TweenParams& TweenParams::OnStepComplete(std::function<void()> callback) {
    on_step_ = std::move(callback);
    return *this;
}
TweenParams& TweenParams::OnComplete(std::function<void()> callback) {
    on_complete_ = std::move(callback);
    return *this;
}
TweenParams& TweenParams::OnKill(std::function<void()> callback) {
    on_kill_ = std::move(callback);
    return *this;
}
TweenParams& TweenParams::Clear() {
    *this = TweenParams();
    return *this;
}

Tween& TweenParams::ApplyTo(Tween& tween) const {
    if (id_) tween.SetId(*id_);
    // Tests whether a target was given, not whether it is null: an explicit null target is still
    // passed on.
    if (target_) tween.SetTarget(*target_);
    if (ease_) tween.SetEase(*ease_);
    if (curve_) tween.SetEase(*curve_);
    if (loops_) tween.SetLoops(loops_->first, loops_->second);
    if (delay_) tween.SetDelay(*delay_);
    if (relative_) tween.SetRelative(*relative_);
    if (unscaled_) tween.SetUpdate(*unscaled_);
    if (auto_kill_) tween.SetAutoKill(*auto_kill_);
    if (time_scale_) tween.SetTimeScale(*time_scale_);
    // An empty callback counts as not given, so it can't clear one the tween already has.
    // Callbacks are copied, which keeps this object reusable.
    if (on_start_) tween.OnStart(on_start_);
    if (on_update_) tween.OnUpdate(on_update_);
    if (on_step_) tween.OnStepComplete(on_step_);
    if (on_complete_) tween.OnComplete(on_complete_);
    if (on_kill_) tween.OnKill(on_kill_);
    return tween;
}

}  // namespace tween

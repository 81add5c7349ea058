// Feedback players: initialisation, play/stop/reset, timed feedbacks, and the stock feedbacks.
#include "feedback/feedback_player.h"

#include <algorithm>

#include "engine/scene_object.h"
#include "engine/time.h"

namespace feedback {

// Matches by object identity, so an equal but separate feedback is not found and the call returns
// false. Erasing drops only the player's own shared reference.
bool FeedbackPlayer::RemoveFeedback(const Feedback* f) {
    auto it = std::find_if(feedbacks_.begin(), feedbacks_.end(),
                           [f](const auto& p) { return p.get() == f; });
    if (it == feedbacks_.end()) return false;
    feedbacks_.erase(it);
    return true;
}

void FeedbackPlayer::Initialization() {
    // Set before the loop, so a feedback that calls PlayFeedbacks from its own Initialization does
    // not start a second one.
    initialized_ = true;
    for (auto& f : feedbacks_) f->Initialization(*this);
}

void FeedbackPlayer::OnCreated() {
    if (InitMode == InitializationMode::Awake) Initialization();
}

void FeedbackPlayer::OnEnabled() {
    // Unlike PlayFeedbacks, which initialises on demand, enabling plays only a player that is
    // already initialised.
    if (AutoPlayOnEnable && initialized_) PlayFeedbacks();
}

void FeedbackPlayer::Start() {
    if (InitMode == InitializationMode::Start) Initialization();
    if (AutoPlayOnStart) PlayFeedbacks();
}

void FeedbackPlayer::PlayFeedbacks() {
    PlayFeedbacks(GetTransform().Position(), 1);
}

void FeedbackPlayer::PlayFeedbacks(engine::Vector3 position, float intensity) {
    if (!IsActiveAndEnabled()) return;
    if (!initialized_) Initialization();
    double now = engine::Time::GameTime();
    // Iterates over a copy, because CustomPlay may add or remove feedbacks; the copied pointers
    // also keep a removed one alive until the loop ends.
    for (auto& f : std::vector<std::shared_ptr<Feedback>>(feedbacks_)) {
        if (!f->Active) continue;
        ++f->play_count_;
        f->start_ = now + f->InitialDelay;
        f->position_ = position;
        f->intensity_ = intensity * FeedbacksIntensity;
        // With begun_ false, Update makes the single CustomPlay call once the delay is over;
        // without a delay it happens right here.
        f->begun_ = false;
        f->playing_ = true;
        if (f->InitialDelay <= 0) {
            f->begun_ = true;
            f->CustomPlay(position, f->intensity_);
            // An instant feedback is finished at once, so Update skips it.
            if (f->Duration <= 0) f->playing_ = false;
        }
    }
}

void FeedbackPlayer::Update() {
    double now = engine::Time::GameTime();
    for (auto& f : std::vector<std::shared_ptr<Feedback>>(feedbacks_)) {
        if (!f->playing_ || now < f->start_) continue;
        if (!f->begun_) {
            f->begun_ = true;
            f->CustomPlay(f->position_, f->intensity_);
        }
        // Progress counts from the end of the delay: played at 0 with delay 0.2 and duration 1,
        // time 0.3 gives 0.1. A delayed feedback without duration gets 1, so it plays, updates and
        // ends in one frame.
        float t = f->Duration > 0 ? float((now - f->start_) / f->Duration) : 1;
        // A late frame is clamped, so the last update lands exactly on 1.
        f->CustomUpdate(std::min(t, 1.0f));
        if (t >= 1) f->playing_ = false;
    }
}

void FeedbackPlayer::StopFeedbacks() {
    for (auto& f : feedbacks_) {
        if (!f->playing_) continue;
        f->playing_ = false;
        f->CustomStop();
    }
}

void FeedbackPlayer::ResetFeedbacks() {
    for (auto& f : feedbacks_) f->CustomReset();
}

bool FeedbackPlayer::IsPlaying() const {
    // Feedbacks still waiting out their delay count as playing.
    return std::any_of(feedbacks_.begin(), feedbacks_.end(),
                       [](const auto& f) { return f->playing_; });
}

void ScaleFeedback::CustomPlay(engine::Vector3, float) {
    if (auto* o = AnimateScaleTarget.Get()) initial_ = o->GetTransform().LocalScale();
    CustomUpdate(0);
}

void ScaleFeedback::CustomUpdate(float t) {
    auto* o = AnimateScaleTarget.Get();
    if (!o) return;
    // With RemapZero 1, RemapOne 2 and a curve value of 0.5, v is 1.5; on an initial scale of 1,
    // Additive makes that 2.5.
    float v = RemapZero + (RemapOne - RemapZero) * Curve.Evaluate(t);
    // Starts from the current scale, so axes that are not animated keep what others have set.
    engine::Vector3 s = o->GetTransform().LocalScale();
    auto axis = [&](bool on, float init, float& out) {
        if (on) out = Additive ? init + v : v;
    };
    axis(AnimateX, initial_.x, s.x);
    axis(AnimateY, initial_.y, s.y);
    axis(AnimateZ, initial_.z, s.z);
    o->GetTransform().SetLocalScale(s);
}

void ScaleFeedback::CustomReset() {
    if (auto* o = AnimateScaleTarget.Get()) o->GetTransform().SetLocalScale(initial_);
}

void ShakeFeedback::CustomPlay(engine::Vector3, float intensity) {
    // Works on a copy, leaving Request as configured; its own duration holds when Duration is 0.
    ShakeRequest r = Request;
    r.channel = Channel;
    r.feedbackIntensity = intensity;
    if (Duration > 0) r.duration = Duration;
    ShakeEvents::Trigger(r);
}

void ShakeFeedback::CustomStop() {
    ShakeRequest r = Request;
    r.channel = Channel;
    r.stop = true;
    ShakeEvents::Trigger(r);
}

}  // namespace feedback

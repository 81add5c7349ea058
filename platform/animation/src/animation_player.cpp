// Animation-player states, mixers and the player that fades between them.
#include "animation/animation_player.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "animation_state.h"
#include "engine/scene_object.h"

namespace animation {

// Fades between playing states and blends the lengths of mixer children. Play makes one state
// active with target weight 1 and either fades the others towards 0 or stops them at once. Step
// then moves the weights, advances the times and fires clip and state events for the span covered.
// A state fading out can go on playing and firing events until its weight reaches 0, when Stop
// rewinds it. Stopped states stay in the list, so playing the same clip again reuses its
// ClipState.
float PlayerState::Duration() const {
    float s = std::fabs(speed);
    return s > 0 ? Length() / s : std::numeric_limits<float>::infinity();
}

void PlayerState::Stop() {
    // The fade is cleared with the weight, otherwise the next Step would go on moving the weight
    // of a stopped state.
    playing_ = false;
    active_ = false;
    weight_ = 0;
    target_weight_ = 0;
    fade_rate_ = 0;
    time_ = 0;
}

void LinearMixerState::Add(AnimationClipPtr clip, float threshold) {
    children.push_back({std::move(clip), threshold});
    // ChildWeights looks for neighbours around the parameter and needs ascending thresholds.
    // Children with equal thresholds keep the order they were added in.
    std::stable_sort(children.begin(), children.end(),
                     [](const Child& a, const Child& b) { return a.threshold < b.threshold; });
}

std::vector<float> LinearMixerState::ChildWeights() const {
    std::vector<float> w(children.size(), 0.0f);
    if (children.empty()) return w;
    // Comparisons with NaN are false, so a NaN parameter would leave all weights at 0; it counts
    // as the lowest threshold instead.
    float p = std::isnan(parameter) ? children.front().threshold : parameter;
    if (p <= children.front().threshold) {
        w.front() = 1;
        return w;
    }
    if (p >= children.back().threshold) {
        w.back() = 1;
        return w;
    }
    for (size_t i = 0; i + 1 < children.size(); ++i) {
        float a = children[i].threshold, b = children[i + 1].threshold;
        if (p >= a && p <= b) {
            // With thresholds 0 and 2 and a parameter of 0.5, t is 0.25 and the two children weigh
            // 0.75 and 0.25. Equal thresholds give 0 rather than a division by zero.
            float t = b > a ? (p - a) / (b - a) : 0.0f;
            w[i] = 1 - t;
            w[i + 1] = t;
            break;
        }
    }
    return w;
}

float LinearMixerState::Length() const {
    auto w = ChildWeights();
    float len = 0;
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].clip) len += w[i] * children[i].clip->Length();
    return len;
}

void MixerState2D::Add(AnimationClipPtr clip, engine::Vector2 position) {
    children.push_back({std::move(clip), position});
}

std::vector<float> MixerState2D::ChildWeights() const {
    std::vector<float> w(children.size(), 0.0f);
    float sum = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        engine::Vector2 d = children[i].position - parameter;
        float dd = d.x * d.x + d.y * d.y;
        // A child practically at the parameter takes the whole weight, which also keeps 1 / dd
        // from growing without bound.
        if (dd < 1e-12f) {
            std::fill(w.begin(), w.end(), 0.0f);
            w[i] = 1;
            return w;
        }
        // Weight falls with the squared distance: children at distances 1 and 2 get 1 and 0.25,
        // which become 0.8 and 0.2 once divided by their sum. A distance that is not finite gets
        // no weight.
        w[i] = std::isfinite(dd) ? 1 / dd : 0.0f;
        sum += w[i];
    }
    if (sum > 0)
        for (float& x : w) x /= sum;
    return w;
}

float MixerState2D::Length() const {
    auto w = ChildWeights();
    float len = 0;
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].clip) len += w[i] * children[i].clip->Length();
    return len;
}

std::shared_ptr<ClipState> AnimationPlayer::GetState(const AnimationClipPtr& clip) const {
    for (const auto& s : states_)
        if (auto c = std::dynamic_pointer_cast<ClipState>(s); c && c->clip == clip) return c;
    return nullptr;
}

std::shared_ptr<PlayerState> AnimationPlayer::Play(const std::shared_ptr<PlayerState>& state,
                                                   float fadeDuration) {
    if (!state) return nullptr;
    if (std::find(states_.begin(), states_.end(), state) == states_.end()) states_.push_back(state);
    bool fade = fadeDuration > 0 && std::isfinite(fadeDuration);
    for (auto& s : states_) {
        if (s == state) continue;
        s->active_ = false;
        // A state without weight has nothing to fade out and is stopped directly.
        if (fade && s->weight_ > 0) {
            s->target_weight_ = 0;
            // The rate is for a full change from 0 to 1, so a state at weight 0.5 fades out in
            // half of fadeDuration.
            s->fade_rate_ = 1 / fadeDuration;
        } else {
            s->Stop();
        }
    }
    // The state's time is left alone here, so it goes on from where it stands.
    state->active_ = true;
    state->playing_ = true;
    state->target_weight_ = 1;
    if (fade) {
        state->fade_rate_ = 1 / fadeDuration;
    } else {
        state->weight_ = 1;
        state->fade_rate_ = 0;
    }
    return state;
}

std::shared_ptr<PlayerState> AnimationPlayer::Play(const AnimationClipPtr& clip, float fade) {
    if (!clip) return nullptr;
    std::shared_ptr<PlayerState> s = GetState(clip);
    if (!s) s = std::make_shared<ClipState>(clip);
    return Play(s, fade);
}

std::shared_ptr<PlayerState> AnimationPlayer::Play(const ClipTransition& t) {
    if (!t.clip) return nullptr;
    std::shared_ptr<PlayerState> s = GetState(t.clip);
    if (!s) s = std::make_shared<ClipState>(t.clip);
    s->speed = t.speed;
    // A NaN start time means the state keeps its present time.
    if (!std::isnan(t.normalizedStartTime)) s->SetNormalizedTime(t.normalizedStartTime);
    return Play(s, t.fadeDuration);
}

void AnimationPlayer::Stop() {
    for (auto& s : states_) s->Stop();
}

bool AnimationPlayer::IsPlaying() const {
    return std::any_of(states_.begin(), states_.end(), [](auto& s) { return s->playing_; });
}

void AnimationPlayer::Step(float dt) {
    if (!(dt > 0) || !std::isfinite(dt)) return;
    auto states = states_;  // a clip event may play another state
    engine::ObjectHandle self = Owner().Self();
    for (auto& s : states) {
        // An event fired for an earlier state may have destroyed the owner.
        if (!self) return;
        if (s->fade_rate_ > 0) {
            float step = s->fade_rate_ * dt;
            s->weight_ = s->weight_ < s->target_weight_
                             ? std::min(s->target_weight_, s->weight_ + step)
                             : std::max(s->target_weight_, s->weight_ - step);
            if (s->weight_ == s->target_weight_) {
                s->fade_rate_ = 0;
                // Stop also clears playing_, so the check below skips the state for this step.
                if (s->target_weight_ == 0) s->Stop();
            }
        }
        if (!s->playing_) continue;
        float len = s->Length();
        float before = s->time_;
        // Time is not wrapped for a looping state; it grows past the length, and the event code
        // works out the passes from it.
        s->time_ += dt * s->speed;
        // Events fire only when moving forwards; with a negative speed the time runs back
        // silently.
        if (auto c = std::dynamic_pointer_cast<ClipState>(s); c && c->clip && s->speed > 0)
            detail::FireEvents(Owner(), *c->clip, before, s->time_, s->loop);
        if (s->events && s->speed > 0 && len > 0)
            detail::FirePlayerEvents(*s->events, before / len, s->time_ / len, s->loop, self);
        // A state that does not loop holds its last frame, still active, and stops playing.
        if (!s->loop && len > 0 && (s->time_ >= len || s->time_ < 0)) {
            s->time_ = std::clamp(s->time_, 0.0f, len);
            s->playing_ = false;
        }
    }
}

void AnimationPlayer::OnEnabled() {
    detail::Enlist(detail::State().players, this);
}

void AnimationPlayer::OnDisabled() {
    detail::Delist(detail::State().players, this);
}

}  // namespace animation

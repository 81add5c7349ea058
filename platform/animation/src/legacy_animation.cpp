// The legacy animation player: clip states, play/stop/cross-fade and their time.
#include "animation/legacy_animation.h"

#include <algorithm>
#include <cmath>

#include "animation_state.h"
#include "engine/scene_object.h"

namespace animation {

// Plays named clip states, each with its own time and weight, several of them at once during a
// cross-fade. The states and their fades are parallel vectors, so code that adds or removes an
// entry in one must do the same in the other. Play and CrossFade find their target through
// operator[], which first gives the default clip a state. Step moves weights, then times, fires
// clip events and applies the wrap mode last.
void Animation::AddClip(AnimationClipPtr c, std::string name) {
    if (!c) return;
    for (auto& s : states_)
        if (s->name == name) {
            // Replacing keeps the state object, so pointers to it stay valid and its speed, weight
            // and playing flag carry over.
            s->clip = std::move(c);
            s->time = 0;
            return;
        }
    auto s = std::make_unique<AnimationState>();
    s->name = std::move(name);
    s->clip = std::move(c);
    // The component's wrap mode is copied now; changing it later does not reach states that
    // already exist.
    s->wrapMode = wrapMode;
    states_.push_back(std::move(s));
    fades_.push_back({});
}

void Animation::RemoveClip(std::string_view name) {
    for (size_t i = 0; i < states_.size(); ++i)
        if (states_[i]->name == name) {
            // This destroys the state, so a pointer obtained from operator[] must not be used
            // afterwards.
            states_.erase(states_.begin() + std::ptrdiff_t(i));
            fades_.erase(fades_.begin() + std::ptrdiff_t(i));
            return;
        }
}

AnimationState* Animation::operator[](std::string_view name) {
    EnsureDefault();
    for (auto& s : states_)
        if (s->name == name) return s.get();
    return nullptr;
}

void Animation::EnsureDefault() {
    if (!clip) return;
    for (auto& s : states_)
        if (s->clip == clip) return;
    AddClip(clip, clip->Name());
}

bool Animation::Play() {
    return clip && Play(clip->Name());
}

bool Animation::Play(std::string_view name) {
    // The lookup may append a state for the default clip, so it comes before the loop over the
    // states.
    AnimationState* target = (*this)[name];
    if (!target) return false;
    for (size_t i = 0; i < states_.size(); ++i) {
        AnimationState& s = *states_[i];
        // Running fades are cancelled for the target too, otherwise Step would go on moving its
        // weight.
        fades_[i] = {};
        if (&s == target) continue;
        s.enabled = false;
        s.weight = 0;
        s.time = 0;
    }
    target->enabled = true;
    target->weight = 1;
    // A state with negative speed starts at its end and runs back.
    target->time = target->speed < 0 ? target->Length() : 0;
    return true;
}

bool Animation::CrossFade(std::string_view name, float seconds) {
    AnimationState* target = (*this)[name];
    if (!target) return false;
    if (!(seconds > 0)) return Play(name);
    for (size_t i = 0; i < states_.size(); ++i) {
        AnimationState& s = *states_[i];
        if (&s == target) {
            // A target that is already playing keeps its time, so fading to it again does not
            // restart it.
            if (!s.enabled) s.time = 0;
            s.enabled = true;
            fades_[i] = {1, 1 / seconds};
        } else if (s.enabled) {
            // The rate covers a full change of 1, so a state at weight 0.5 is gone after half the
            // seconds.
            fades_[i] = {0, 1 / seconds};
        }
    }
    return true;
}

void Animation::Stop() {
    for (size_t i = 0; i < states_.size(); ++i) {
        states_[i]->enabled = false;
        states_[i]->time = 0;
        states_[i]->weight = 0;
        fades_[i] = {};
    }
}

void Animation::Stop(std::string_view name) {
    for (size_t i = 0; i < states_.size(); ++i)
        if (states_[i]->name == name) {
            states_[i]->enabled = false;
            states_[i]->time = 0;
            states_[i]->weight = 0;
            fades_[i] = {};
        }
}

bool Animation::IsPlaying() const {
    return std::any_of(states_.begin(), states_.end(), [](auto& s) { return s->enabled; });
}

bool Animation::IsPlaying(std::string_view name) const {
    return std::any_of(states_.begin(), states_.end(),
                       [&](auto& s) { return s->enabled && s->name == name; });
}

void Animation::Step(float dt) {
    if (!(dt > 0) || !std::isfinite(dt)) return;
    engine::ObjectHandle self = Owner().Self();
    for (size_t i = 0; i < states_.size() && self; ++i) {
        AnimationState* s = states_[i].get();
        Fade& f = fades_[i];
        if (f.rate > 0) {
            float step = f.rate * dt;
            s->weight = s->weight < f.target ? std::min(f.target, s->weight + step)
                                             : std::max(f.target, s->weight - step);
            // Exact comparison works because min and max land on the target itself.
            if (s->weight == f.target) {
                f.rate = 0;
                if (f.target == 0) {
                    s->enabled = false;
                    s->time = 0;
                }
            }
        }
        // Also skips a state whose fade-out has just ended.
        if (!s->enabled || !s->clip) continue;
        // The state's mode wins over the clip's. If both are Default, the state does not loop.
        WrapMode mode = s->wrapMode == WrapMode::Default ? s->clip->wrapMode : s->wrapMode;
        bool loop = mode == WrapMode::Loop || mode == WrapMode::PingPong;
        float len = s->Length();
        float before = s->time;
        s->time += dt * s->speed;
        if (s->speed > 0) detail::FireEvents(Owner(), *s->clip, before, s->time, loop);
        if (!self || i >= states_.size() || states_[i].get() != s) break;  // changed by a handler
        // Either end finishes the state; running backwards it ends below 0.
        if (!loop && (s->time >= len || s->time < 0)) {
            s->time = std::clamp(s->time, 0.0f, len);
            // ClampForever stays enabled at the clamped time, keeping its weight; other modes
            // rewind and drop to weight 0.
            if (mode != WrapMode::ClampForever) {
                s->enabled = false;
                s->time = 0;
                s->weight = 0;
            }
        }
    }
}

void Animation::Start() {
    if (playAutomatically) Play();
}

void Animation::OnEnabled() {
    // StepFrame reaches only enlisted components, so Step runs from here until OnDisabled takes
    // this one off the list.
    detail::Enlist(detail::State().animations, this);
}

void Animation::OnDisabled() {
    detail::Delist(detail::State().animations, this);
}

}  // namespace animation

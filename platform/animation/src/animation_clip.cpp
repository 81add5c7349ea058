// Clips, clip events by name, the module state and the after-Update step of every player.
#include "animation/animation_clip.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "animation/animation_events.h"
#include "animation_state.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/time.h"

namespace animation {

// Keeps the events of a clip sorted by time and turns elapsed clip time into calls to handlers
// registered by function name. After Update, StepFrame steps the animators, then the legacy
// animations, then the players; each passes the time span it covered to FireEvents, which picks
// the events inside and hands them to AnimationEvents::Send. The enlisted players, the hook id and
// the names already warned about share one module state that Reset replaces, while the handler
// table outlives it.
AnimationClip::AnimationClip(std::string name, float length, float rate)
    : AssetObject(std::move(name)), frameRate(rate) {
    SetLength(length);
}

void AnimationClip::SetLength(float seconds) {
    length_ = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0f;
}

void AnimationClip::AddEvent(AnimationEvent e) {
    // upper_bound places the event after those of the same time, so equal times fire in the order
    // they were added.
    auto at = std::upper_bound(events_.begin(), events_.end(), e.time,
                               [](float t, const AnimationEvent& x) { return t < x.time; });
    events_.insert(at, std::move(e));
}

void AnimationClip::SetEvents(std::vector<AnimationEvent> events) {
    // The sort is stable to keep the caller's order among equal times, matching AddEvent.
    std::stable_sort(
        events.begin(), events.end(),
        [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    events_ = std::move(events);
}

std::shared_ptr<engine::AssetObject> AnimationClip::CloneAsset() const {
    auto c = std::make_shared<AnimationClip>(std::string(), length_, frameRate);
    c->wrapMode = wrapMode;
    c->legacy = legacy;
    c->events_ = events_;
    return c;
}

namespace {

// Handlers by function name: facts about component types, kept for the process.
std::multimap<std::string, AnimationEvents::Handler, std::less<>>& Handlers() {
    static std::multimap<std::string, AnimationEvents::Handler, std::less<>> h;
    return h;
}

void Reset() {
    detail::State() = detail::AnimationModuleState{};
}

template <class T>
void StepAll(std::vector<engine::Handle<T>>& list, float dt) {
    auto copy = list;  // a step may enable or disable players
    for (auto& h : copy)
        if (T* p = h.Get(); p && p->IsActiveAndEnabled()) p->Step(dt);
}

void StepFrame(double dt) {
    auto& s = detail::State();
    StepAll(s.animators, float(dt));
    StepAll(s.animations, float(dt));
    StepAll(s.players, float(dt));
}

}  // namespace

void AnimationEvents::Add(std::string functionName, Handler handler) {
    Handlers().emplace(std::move(functionName), std::move(handler));
}

int AnimationEvents::Send(engine::SceneObject& object, const AnimationEvent& e) {
    int taken = 0;
    auto [lo, hi] = Handlers().equal_range(e.functionName);
    for (auto& c : object.GetComponents<engine::Component>()) {
        if (!c || !c->IsActiveAndEnabled()) continue;
        for (auto it = lo; it != hi; ++it) {
            try {
                // Counts handler calls that return true, so one component can count more than
                // once. A handler that throws is logged and not counted, and the others still run.
                if (it->second(*c, e)) ++taken;
            } catch (...) {
                engine::Log::CurrentException("animation event " + e.functionName);
            }
        }
    }
    if (taken == 0 && detail::State().unhandled_logged.insert(e.functionName).second)
        engine::Log::Warning("AnimationEvent '" + e.functionName + "' on '" + object.Name() +
                             "' has no receiver");
    return taken;
}

namespace detail {

AnimationModuleState& State() {
    static AnimationModuleState s;
    return s;
}

void EnsureHooked() {
    auto& s = State();
    // A hook id of 0 or more means this run is already hooked; Reset puts it back to -1, so the
    // next run hooks again.
    if (s.hook >= 0 || !engine::Engine::IsInitialized()) return;
    engine::Engine::RegisterModuleReset(&Reset);
    s.hook = engine::Engine::AddHook(engine::FramePoint::AfterUpdate, &StepFrame);
}

void FireEvents(engine::SceneObject& object, const AnimationClip& clip, float from, float to,
                bool loop) {
    if (!(to > from) || clip.Events().empty()) return;
    float len = clip.Length();
    engine::ObjectHandle keep = object.Self();  // a handler may destroy the object
    auto send = [&](const AnimationEvent& e) {
        if (!keep) return false;
        AnimationEvents::Send(object, e);
        return true;
    };
    if (!loop || len <= 0) {
        for (const auto& e : clip.Events()) {
            bool inside = e.time >= from && e.time < to;
            // Catches a step landing exactly on the end: with length 1 and a step from 0.9 to 1.0,
            // the half-open test misses an event at 1.0.
            bool atEnd = e.time >= len && from < len && to >= len;
            if ((inside || atEnd) && !send(e)) return;
        }
        return;
    }
    // Times are unwrapped. With length 2 and a step from 3.5 to 4.5, first is 1, and an event at
    // 0.3 is tried at 2.3 and fires at 4.3.
    double first = std::floor(from / len);
    for (int k = 0; k < kMaxLoopsPerStep; ++k) {
        double base = (first + k) * len;
        if (base >= to) break;
        for (const auto& e : clip.Events()) {
            double t = base + e.time;
            if (t >= from && t < to && !send(e)) return;
        }
    }
}

}  // namespace detail

}  // namespace animation

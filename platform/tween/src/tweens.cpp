// The running list and the frame hook that advances it.
#include "tween/tweens.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/time.h"
#include "tween_state.h"

namespace tween {
namespace detail {

TweenState& State() {
    static TweenState state;
    return state;
}

namespace {
void Reset() {
    auto& s = State();
    auto running = std::move(s.running);
    s = TweenState{};
    // Killed quietly: no callbacks run into a torn-down engine.
    for (auto& t : running) t->OnKill(nullptr).Kill();
}
}  // namespace

void EnsureHooked() {
    auto& s = State();
    if (s.hook_id >= 0 || !engine::Engine::IsInitialized()) return;
    engine::Engine::RegisterModuleReset(&Reset);
    s.hook_id = engine::Engine::AddHook(engine::FramePoint::AfterUpdate, [](double) {
        Tweens::Update(engine::Time::DeltaTime(), engine::Time::UnscaledDeltaTime());
    });
}

}  // namespace detail

using detail::State;

void Tweens::Add(const TweenPtr& tween) {
    detail::EnsureHooked();
    State().running.push_back(tween);
}

TweenerPtr<float> Tweens::Float(float from, float to, float duration,
                                std::function<void(const float&)> setter) {
    auto t =
        std::make_shared<Tweener<float>>([from] { return from; }, std::move(setter), to, duration);
    Add(t);
    return t;
}

SequencePtr Tweens::NewSequence() {
    auto s = std::make_shared<Sequence>();
    Add(s);
    return s;
}

namespace {
// Applies f to every running top-level tween matching pred; returns how many matched.
template <class Pred, class F>
int ForEach(Pred pred, F f) {
    auto& running = State().running;
    int n = 0;
    // Index loop: callbacks may add tweens.
    for (size_t i = 0; i < running.size(); ++i) {
        TweenPtr t = running[i];
        if (!t->IsActive() || t->InSequence() || !pred(*t)) continue;
        f(*t);
        ++n;
    }
    return n;
}
}  // namespace

int Tweens::Kill(const void* target, bool complete) {
    if (!target) return 0;
    return ForEach([target](Tween& t) { return t.Target() == target; },
                   [complete](Tween& t) { t.Kill(complete); });
}
int Tweens::Complete(const void* target) {
    if (!target) return 0;
    return ForEach([target](Tween& t) { return t.Target() == target; },
                   [](Tween& t) { t.Complete(); });
}
int Tweens::KillById(int id, bool complete) {
    return ForEach([id](Tween& t) { return t.Id() == id; },
                   [complete](Tween& t) { t.Kill(complete); });
}
int Tweens::KillAll(bool complete) {
    return ForEach([](Tween&) { return true; }, [complete](Tween& t) { t.Kill(complete); });
}
int Tweens::PauseTarget(const void* target) {
    return ForEach([target](Tween& t) { return target && t.Target() == target; },
                   [](Tween& t) { t.Pause(); });
}
int Tweens::PlayTarget(const void* target) {
    return ForEach([target](Tween& t) { return target && t.Target() == target; },
                   [](Tween& t) { t.Play(); });
}
bool Tweens::IsTweening(const void* target) {
    return ForEach([target](Tween& t) { return target && t.Target() == target; }, [](Tween&) {}) >
           0;
}
int Tweens::ActiveCount() {
    return ForEach([](Tween&) { return true; }, [](Tween&) {});
}

void Tweens::SetTimeScale(float scale) {
    State().time_scale = scale > 0 ? scale : 0;
}
float Tweens::TimeScale() {
    return State().time_scale;
}

void Tweens::Update(double delta, double unscaled_delta) {
    auto& s = State();
    if (s.updating) return;
    s.updating = true;
    double scaled = delta * s.time_scale;
    // Tweens added during this update wait for the next one.
    size_t count = s.running.size();
    constexpr size_t kAhead = 8;  // tweens whose fields are fetched while earlier ones step
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) {
            const char* ahead = reinterpret_cast<const char*>(s.running[i + kAhead].get());
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
        }
        Tween* t = s.running[i].get();
        if (!t->IsActive() || t->InSequence()) continue;
        t->Advance(t->IsUnscaled() ? unscaled_delta : scaled);
    }
    s.updating = false;
    if (s.has_killed) {
        s.has_killed = false;
        std::erase_if(s.running,
                      [](const TweenPtr& t) { return !t->IsActive() || t->InSequence(); });
    }
}

}  // namespace tween

// The running list and the frame hook that advances it.
#include "tween/tweens.h"

#include <algorithm>
#include <stdexcept>

#include "engine/engine.h"
#include "engine/time.h"
#include "run_list.h"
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
    for (auto& slot : s.running) {
        TweenAccess::Unbatch(*slot.tween);
        TweenAccess::SetRunIndex(*slot.tween, -1);
    }
    auto owners = std::move(s.owners);
    s = TweenState{};
    // Killed quietly: no callbacks run into a torn-down engine.
    for (auto& t : owners) t->OnKill(nullptr).Kill();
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
    if (!tween) throw std::invalid_argument("a tween to run is none");
    detail::EnsureHooked();
    if (TweenAccess::RunIndex(*tween) >= 0) return;  // running already
    auto& s = State();
    TweenAccess::SetRunIndex(*tween, int(s.running.size()));
    s.running.push_back({});
    s.running.back().tween = tween.get();
    s.owners.push_back(tween);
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
    auto& owners = State().owners;
    int n = 0;
    // Index loop: callbacks may add tweens.
    for (size_t i = 0; i < owners.size(); ++i) {
        TweenPtr t = owners[i];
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

namespace {
// Drops killed tweens and those taken into sequences, keeping the order of the rest.
void Compact(detail::TweenState& s) {
    size_t kept = 0;
    for (size_t i = 0; i < s.running.size(); ++i) {
        Tween* t = s.running[i].tween;
        // Batched tweens are running and outside sequences (killing or placing one unbatches it).
        if (!TweenAccess::Batched(*t) && (!t->IsActive() || t->InSequence())) {
            TweenAccess::SetRunIndex(*t, -1);
            continue;
        }
        if (kept != i) {
            s.running[kept] = s.running[i];
            s.owners[kept] = std::move(s.owners[i]);
            TweenAccess::SetRunIndex(*t, int(kept));
        }
        ++kept;
    }
    s.running.resize(kept);
    s.owners.resize(kept);
}
}  // namespace

void Tweens::Update(double delta, double unscaled_delta) {
    auto& s = State();
    if (s.updating) return;
    s.updating = true;
    // A value setter that throws ends this update, not every later one.
    struct Done {
        detail::TweenState& s;
        ~Done() { s.updating = false; }
    } done{s};
    const double scaled = delta * s.time_scale;
    // Tweens added during this update wait for the next one.
    const size_t count = s.running.size();
    constexpr size_t kAhead = 8;  // tweens whose fields are fetched while earlier ones step
    for (size_t i = 0; i < count; ++i) {
        if (s.running[i].kind != detail::PlainKind::None) {
            const double d = s.running[i].unscaled ? unscaled_delta : scaled;
            if (TweenAccess::StepPlain(s.running, i, d)) continue;
            TweenAccess::Unbatch(*s.running[i].tween);  // its own step takes this one
        } else if (i + kAhead < count && s.running[i + kAhead].kind == detail::PlainKind::None) {
            const char* ahead = reinterpret_cast<const char*>(s.running[i + kAhead].tween);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
        }
        Tween* t = s.running[i].tween;
        if (!t->IsActive() || t->InSequence()) continue;
        TweenAccess::Advance(*t, t->IsUnscaled() ? unscaled_delta : scaled);
        TweenAccess::TryBatch(*t);
    }
    if (s.has_killed) {
        s.has_killed = false;
        Compact(s);
    }
}

}  // namespace tween

// Tween timing: delay, loops, eases, callbacks, kill and complete.
#include "tween/tween.h"

#include <cmath>
#include <exception>

#include "engine/log.h"
#include "tween/sequence.h"
#include "tween_state.h"

namespace tween {

// Turns elapsed time into a loop number and a position in that loop, eases the position and passes
// the result to Apply. Advance adds the scaled frame time and tries StepInsideLoop first; when
// that refuses, GotoTime handles the delay, startup, callbacks, loop ends and finish. While a
// tween is batched its clock lives in its slot of the running list, so timing setters and control
// calls such as Pause start with Unbatch. A kill only marks the tween; the list drops it at the
// end of an update.
Tween::Tween(float duration) {
    SetDuration(duration);
}

void Tween::SetDuration(float d) {
    Unbatch();
    duration_ = d > 0 ? d : 0;
    inv_duration_ = duration_ > 0 ? 1.0 / duration_ : 0;
}

Tween& Tween::SetEase(Ease ease) {
    Unbatch();
    ease_ = ease;
    // EaseAt prefers a curve over ease_, so an old curve must go or the new ease would have no
    // effect.
    if (cold_) cold_->curve.reset();
    return *this;
}
Tween& Tween::SetEase(engine::AnimationCurve curve) {
    Extra().curve = std::move(curve);
    return *this;
}
Tween& Tween::SetLoops(int loops, LoopType type) {
    Unbatch();
    // Stored as -1 for endless or a count of at least 1, so loops_ - 1 is a valid last loop for a
    // finite tween.
    loops_ = loops < 0 ? -1 : (loops == 0 ? 1 : loops);
    loop_type_ = type;
    return *this;
}
Tween& Tween::SetDelay(float seconds) {
    Unbatch();
    delay_ = seconds > 0 ? seconds : 0;
    return *this;
}
Tween& Tween::SetRelative(bool relative) {
    Unbatch();
    relative_ = relative;
    return *this;
}
Tween& Tween::SetUpdate(bool unscaled) {
    Unbatch();
    unscaled_ = unscaled;
    return *this;
}
Tween& Tween::SetAutoKill(bool auto_kill) {
    Unbatch();
    auto_kill_ = auto_kill;
    return *this;
}
Tween& Tween::SetTimeScale(float scale) {
    Unbatch();
    time_scale_ = scale > 0 ? scale : 0;
    return *this;
}
Tween& Tween::SetTarget(const void* target) {
    target_ = target;
    return *this;
}
Tween& Tween::SetLink(const engine::EngineObject* object) {
    Unbatch();
    link_ = engine::Handle<engine::EngineObject>(object);
    // Tells a tween without a link from one whose object is gone; Advance kills only the second.
    linked_ = object != nullptr;
    return *this;
}
Tween& Tween::SetId(int id) {
    id_ = id;
    return *this;
}
Tween& Tween::OnStart(std::function<void()> f) {
    Extra().on_start = std::move(f);
    return *this;
}
Tween& Tween::OnUpdate(std::function<void()> f) {
    Extra().on_update = std::move(f);
    return *this;
}
Tween& Tween::OnStepComplete(std::function<void()> f) {
    Extra().on_step = std::move(f);
    return *this;
}
Tween& Tween::OnComplete(std::function<void()> f) {
    Extra().on_complete = std::move(f);
    return *this;
}
Tween& Tween::OnKill(std::function<void()> f) {
    Extra().on_kill = std::move(f);
    return *this;
}

// Creates cold_ on first need. Once it exists StepInsideLoop refuses the tween, so callbacks and
// curves go through GotoTime.
Tween::Cold& Tween::Extra() {
    Unbatch();
    if (!cold_) cold_ = std::make_unique<Cold>();
    return *cold_;
}

void Tween::Call(const std::function<void()>& f) {
    if (!f) return;
    try {
        f();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("tween callback failed: ") + e.what());
    }
}

// Copies the clock back before clearing the slot's kind; from then on Tweens::Update steps this
// tween through Advance.
void Tween::Unbatch() {
    if (!batched_) return;
    detail::RunSlot& s = detail::State().running[size_t(run_index_)];
    elapsed_ = s.elapsed;
    completed_loops_ = s.completed_loops;
    s.kind = detail::PlainKind::None;
    batched_ = false;
}

double Tween::Elapsed() const {
    const double e = batched_ ? detail::State().running[size_t(run_index_)].elapsed : elapsed_;
    return e > delay_ ? e - delay_ : 0;
}

int Tween::CompletedLoops() const {
    return batched_ ? detail::State().running[size_t(run_index_)].completed_loops
                    : completed_loops_;
}

double Tween::FullDuration() const {
    // Delay 0.5, duration 2 and 3 loops give 6.5; an endless tween counts one loop and gives 2.5.
    return delay_ + double(duration_) * (loops_ < 0 ? 1 : loops_);
}

float Tween::EaseAt(float position, int loop) const {
    float t = duration_ > 0 ? float(position * inv_duration_) : 1;
    // Odd loops run backwards: a quarter into loop 1 gives t = 0.75. Mirroring before the ease
    // makes the way back retrace the way out.
    if (loop_type_ == LoopType::Yoyo && (loop % 2) == 1) t = 1 - t;
    if (cold_ && cold_->curve) return cold_->curve->Evaluate(t < 0 ? 0 : (t > 1 ? 1 : t));
    return Evaluate(ease_, t);
}

void Tween::ApplyAt(float position, int loop) {
    Apply(EaseAt(position, loop), loop);
}

void Tween::GotoTime(double time, bool from_update) {
    if (!active_) return;
    elapsed_ = time < 0 ? 0 : time;
    if (elapsed_ < delay_ && !started_) return;
    if (!started_) {
        started_ = true;
        Startup();
        if (cold_) Call(cold_->on_start);
        // The start callback may have killed this tween, and then no value may be applied.
        if (!active_) return;
    }
    double local = elapsed_ - delay_;
    if (local < 0) local = 0;
    bool done = false;
    int loop;
    float position;
    if (duration_ <= 0) {
        loop = loops_ < 0 ? 0 : loops_ - 1;
        position = 0;
        done = loops_ >= 0;
    } else if (loops_ >= 0 && local >= double(duration_) * loops_) {
        loop = loops_ - 1;
        position = duration_;
        done = true;
    } else {
        // With duration 1, local 2.5 gives loop 2 and position 0.5.
        loop = int(local * inv_duration_);  // local >= 0
        position = float(local - double(loop) * duration_);
        if (position < 0) {  // rounding of the inverse
            --loop;
            position += duration_;
        }
    }
    // Counted before the step back below, so a loop ending right now is included: local 2 with
    // duration 1 finishes 2 loops while loop 1 is shown at its end.
    int finished_loops = done ? (loops_ < 0 ? loop + 1 : loops_) : loop;
    if (!done && position <= 0 && loop > 0) {
        // Exactly at a loop's end: show that loop's end, not the next one's start.
        --loop;
        position = duration_;
    }
    ApplyAt(position, loop);
    if (!active_) return;
    if (from_update)
        if (cold_) Call(cold_->on_update);
    // A long step reports each loop it crossed; active_ is read again because a callback may kill
    // the tween.
    while (active_ && completed_loops_ < finished_loops) {
        ++completed_loops_;
        if (cold_) Call(cold_->on_step);
    }
    if (completed_loops_ > finished_loops) completed_loops_ = finished_loops;  // restarted
    if (done && active_ && !complete_) Finish();
}

void Tween::Finish() {
    complete_ = true;
    playing_ = false;
    if (cold_) Call(cold_->on_complete);
    // A tween with a parent stays active here even when auto-kill is set.
    if (auto_kill_ && !parent_) MarkKilled();
}

void Tween::Advance(double delta) {
    if (!active_ || !playing_) return;
    if (linked_) {
        live_ = link_.Get();
        if (!live_) {
            MarkKilled();
            return;
        }
    }
    const double time = elapsed_ + delta * time_scale_;
    if (!StepInsideLoop(time)) GotoTime(time, true);
    live_ = nullptr;
}

// Returns false before changing anything, so GotoTime can take the same time from scratch.
bool Tween::StepInsideLoop(double time) {
    // What GotoTime does for a started tween without callbacks that stays strictly inside one of
    // its loops, without the checks the other cases need.
    if (!started_ || cold_ || duration_ <= 0) return false;
    const double local = time - delay_;
    if (!(local > 0) || (loops_ >= 0 && local >= double(duration_) * loops_)) return false;
    const int loop = int(local * inv_duration_);
    const float position = float(local - double(loop) * duration_);
    if (!(position > 0)) return false;  // rounding of the inverse, or exactly at a loop's end
    elapsed_ = time;
    ApplyAt(position, loop);
    if (active_) completed_loops_ = loop;
    return true;
}

void Tween::MarkKilled() {
    Unbatch();
    if (!active_) return;
    // Cleared before on_kill runs, so a Kill from inside that callback returns early and on_kill
    // runs once.
    active_ = false;
    playing_ = false;
    if (auto seq = dynamic_cast<Sequence*>(this)) seq->KillChildren();
    detail::State().has_killed = true;
    if (cold_) Call(cold_->on_kill);
}

void Tween::Kill(bool complete) {
    Unbatch();
    if (!active_) return;
    if (complete && !complete_) Complete();
    MarkKilled();
}

void Tween::Complete() {
    Unbatch();
    if (!active_ || complete_) return;
    if (loops_ >= 0 || duration_ <= 0) {
        GotoTime(FullDuration(), false);
        if (active_ && !complete_) Finish();  // an endless zero-length tween
        return;
    }
    // Endless: end the current loop.
    if (!started_) {
        started_ = true;
        Startup();
        if (cold_) Call(cold_->on_start);
        if (!active_) return;
    }
    double local = elapsed_ > delay_ ? elapsed_ - delay_ : 0;
    // With no last loop to jump to, the current one is ended: local 2.5 with duration 1 shows the
    // end of loop 2 and leaves 3 loops completed.
    int loop = int(std::floor(local / duration_));
    ApplyAt(duration_, loop);
    elapsed_ = delay_ + double(loop + 1) * duration_;
    completed_loops_ = loop + 1;
    Finish();
}

void Tween::Pause() {
    Unbatch();
    playing_ = false;
}
void Tween::Play() {
    Unbatch();
    if (active_ && !complete_) playing_ = true;
}

// Clearing started_ makes the delay, Startup and on_start run again on the next pass.
void Tween::Restart() {
    Unbatch();
    if (!active_) return;
    complete_ = false;
    playing_ = true;
    started_ = false;
    completed_loops_ = 0;
    elapsed_ = 0;
}

}  // namespace tween

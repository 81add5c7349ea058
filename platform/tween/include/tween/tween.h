// Tween: one timed change (a tweener) or a timeline of them (a sequence), run by the frame loop.
// Settings return the tween for chaining. Main thread only.
//
// Time: a tween waits its delay, then runs `loops` loops of `duration` seconds (-1: forever),
// in game time (scaled by Time::TimeScale and the library's own time scale) or, with
// SetUpdate(true), in unscaled time. Start values are read when the tween starts (after its
// delay; inside a sequence when the sequence reaches it).
//
// Callbacks run in this order within one update: OnStart (once), OnUpdate, OnStepComplete (each
// finished loop), OnComplete, OnKill. A callback that throws is logged and the tween goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>

#include "engine/animation_curve.h"
#include "engine/handle.h"
#include "tween/ease.h"
#include "tween/values.h"

namespace tween {

enum class LoopType {
    Restart,      // each loop starts again from the start value
    Yoyo,         // odd loops run backwards
    Incremental,  // each loop continues from where the last ended
};

class Sequence;
class Tween;
using TweenPtr = std::shared_ptr<Tween>;

namespace detail {
// How the running list writes a plain tweener's value when it steps it from its own arrays.
enum class PlainKind : uint8_t { None, Position, Float, Vector2, Vector3, Vector4, Color };

// A plain tweener's values as the running list keeps them (unused components stay 0).
struct PlainValues {
    PlainKind kind = PlainKind::None;
    float start[4] = {};
    float change[4] = {};
    const void* setter = nullptr;  // the tweener's std::function<void(const T&)>
};

template <class T>
bool PackValues(const T&, const T&, PlainValues&) {
    return false;
}
inline bool PackValues(const float& start, const float& change, PlainValues& out) {
    out.kind = PlainKind::Float;
    out.start[0] = start;
    out.change[0] = change;
    return true;
}
inline bool PackValues(const engine::Vector2& start, const engine::Vector2& change,
                       PlainValues& out) {
    out.kind = PlainKind::Vector2;
    out.start[0] = start.x, out.start[1] = start.y;
    out.change[0] = change.x, out.change[1] = change.y;
    return true;
}
inline bool PackValues(const engine::Vector3& start, const engine::Vector3& change,
                       PlainValues& out) {
    out.kind = PlainKind::Vector3;
    out.start[0] = start.x, out.start[1] = start.y, out.start[2] = start.z;
    out.change[0] = change.x, out.change[1] = change.y, out.change[2] = change.z;
    return true;
}
inline bool PackValues(const engine::Vector4& start, const engine::Vector4& change,
                       PlainValues& out) {
    out.kind = PlainKind::Vector4;
    out.start[0] = start.x, out.start[1] = start.y, out.start[2] = start.z, out.start[3] = start.w;
    out.change[0] = change.x, out.change[1] = change.y, out.change[2] = change.z,
    out.change[3] = change.w;
    return true;
}
inline bool PackValues(const engine::Color& start, const engine::Color& change, PlainValues& out) {
    out.kind = PlainKind::Color;
    out.start[0] = start.r, out.start[1] = start.g, out.start[2] = start.b, out.start[3] = start.a;
    out.change[0] = change.r, out.change[1] = change.g, out.change[2] = change.b,
    out.change[3] = change.a;
    return true;
}
}  // namespace detail

class Tween : public std::enable_shared_from_this<Tween> {
public:
    virtual ~Tween() = default;
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    Tween& SetEase(Ease ease);
    // The curve maps progress 0..1 to eased progress (its own time range is not rescaled).
    Tween& SetEase(engine::AnimationCurve curve);
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);  // -1: forever, 0 taken as 1
    Tween& SetDelay(float seconds);
    // End values count from the start value (end = start + given value).
    Tween& SetRelative(bool relative = true);
    // Unscaled time: runs on while Time::TimeScale (or the library's time scale) is 0.
    Tween& SetUpdate(bool unscaled);
    Tween& SetAutoKill(bool auto_kill);
    // Per-tween speed factor (>= 0).
    Tween& SetTimeScale(float scale);
    // Key used by Tweens::Kill(target) and friends; also set by the shortcuts.
    Tween& SetTarget(const void* target);
    // Ties the tween to an engine object: once it is destroyed the tween is killed (no callbacks
    // but OnKill).
    Tween& SetLink(const engine::EngineObject* object);
    Tween& SetId(int id);

    Tween& OnStart(std::function<void()> callback);
    Tween& OnUpdate(std::function<void()> callback);
    Tween& OnStepComplete(std::function<void()> callback);
    Tween& OnComplete(std::function<void()> callback);
    Tween& OnKill(std::function<void()> callback);

    // Stops the tween for good; with complete, it first jumps to its end and calls OnComplete.
    void Kill(bool complete = false);
    // Jumps to the end (of the last loop; infinite loops end their current loop) and completes.
    void Complete();
    void Pause();
    void Play();
    // Back to the start of its delay, playing.
    void Restart();

    bool IsActive() const { return active_; }
    bool IsPlaying() const { return active_ && playing_; }
    bool IsComplete() const { return complete_; }
    bool IsUnscaled() const { return unscaled_; }
    const void* Target() const { return target_; }
    int Id() const { return id_; }
    float Duration() const { return duration_; }  // one loop
    int Loops() const { return loops_; }
    int CompletedLoops() const;
    // Seconds run since the start, delay excluded, loops included.
    double Elapsed() const;
    bool InSequence() const { return parent_ != nullptr; }

protected:
    explicit Tween(float duration);
    // Reads start values (first start only, and again on Restart).
    virtual void Startup() {}
    // Places the tween at eased progress `eased` of loop `loop` (0-based).
    virtual void Apply(float eased, int loop) = 0;
    // Position within one loop (seconds); a sequence overrides Apply through this.
    virtual void ApplyAt(float position, int loop);
    float EaseAt(float position, int loop) const;
    // A tween whose Apply only writes its value hands the running list that value and how to
    // write it; the list then steps it from its own arrays while it stays plain. The answer must
    // not change over the tween's life.
    virtual bool Plain(detail::PlainValues&) const { return false; }
    // Takes the step state back from the running list (before anything else reads or changes it).
    void Unbatch();
    bool Relative() const { return relative_; }
    LoopType Loop() const { return loop_type_; }
    void SetDuration(float d);
    // Total length: delay plus all loops (an infinite tween counts one loop).
    double FullDuration() const;
    // The linked object, none once destroyed (resolved once per step while stepping).
    engine::EngineObject* LinkedObject() const { return live_ ? live_ : link_.Get(); }

private:
    friend class Sequence;
    friend class Tweens;
    friend struct TweenAccess;
    // Moves to `time` seconds since the start (delay included); fires callbacks.
    void GotoTime(double time, bool from_update);
    void Advance(double delta);
    // The common step; false when GotoTime must take it.
    bool StepInsideLoop(double time);
    void Finish();
    void Call(const std::function<void()>& f);
    void MarkKilled();

    // Settings and callbacks set up once, kept apart from the fields read on every step.
    struct Cold {
        std::optional<engine::AnimationCurve> curve;
        std::function<void()> on_start, on_update, on_step, on_complete, on_kill;
    };
    Cold& Extra();

    // Fields read on every step, side by side.
    double elapsed_ = 0;
    double inv_duration_ = 0;
    float duration_ = 0;
    float delay_ = 0;
    float time_scale_ = 1;
    int loops_ = 1;
    int completed_loops_ = 0;
    LoopType loop_type_ = LoopType::Restart;
    Ease ease_ = Ease::OutQuad;
    bool active_ = true;
    bool playing_ = true;
    bool started_ = false;
    bool complete_ = false;
    bool linked_ = false;
    bool unscaled_ = false;
    bool relative_ = false;
    bool auto_kill_ = true;
    bool plain_refused_ = false;  // Plain() said no once (its answer never changes)
    bool batched_ = false;  // stepped by the running list (elapsed_, completed_loops_ held there)
    int run_index_ = -1;    // place in the running list
    engine::EngineObject* live_ = nullptr;
    Sequence* parent_ = nullptr;
    engine::Handle<engine::EngineObject> link_;
    std::unique_ptr<Cold> cold_;  // none until a curve or callback is set
    const void* target_ = nullptr;
    int id_ = 0;
};

// Tween of one value between a getter and a setter. T needs +, - and * float.
template <class T>
class Tweener : public Tween {
public:
    using Getter = std::function<T()>;
    using Setter = std::function<void(const T&)>;
    using Lerp = T (*)(const T& from, const T& change, float eased);

    // lerp: none for the plain from + change * eased.
    Tweener(Getter getter, Setter setter, T end, float duration, Lerp lerp = nullptr)
        : Tween(duration),
          lerp_(lerp),
          end_(end),
          getter_(std::move(getter)),
          setter_(std::move(setter)) {}

    // Start value used instead of the getter's.
    Tweener& From(T start) {
        from_ = start;
        return *this;
    }
    T StartValue() const { return start_; }
    T EndValue() const { return start_ + change_; }
    // Moves the end while running (for chasing a moving target).
    void ChangeEndValue(T end) {
        Unbatch();
        change_ = (Relative() ? start_ + end : end) - start_;
    }

    static T DefaultLerp(const T& from, const T& change, float eased) {
        return from + change * eased;
    }

protected:
    void Startup() override {
        start_ = from_ ? *from_ : getter_();
        change_ = Relative() ? end_ : end_ - start_;
    }
    void Apply(float eased, int loop) override { setter_(ValueAt(eased, loop)); }
    bool Plain(detail::PlainValues& out) const override {
        // Only this class's own Apply is known to be a plain setter call.
        if (lerp_ || !setter_ || typeid(*this) != typeid(Tweener)) return false;
        if (!detail::PackValues(start_, change_, out)) return false;
        out.setter = &setter_;
        return true;
    }
    const T& Change() const { return change_; }
    T ValueAt(float eased, int loop) const {
        T from = start_;
        if (Loop() == LoopType::Incremental && loop > 0) from = from + change_ * float(loop);
        return lerp_ ? lerp_(from, change_, eased) : from + change_ * eased;
    }

private:
    T start_{};
    T change_{};
    Lerp lerp_;
    T end_;
    std::optional<T> from_;
    Getter getter_;
    Setter setter_;
};

template <class T>
using TweenerPtr = std::shared_ptr<Tweener<T>>;

}  // namespace tween

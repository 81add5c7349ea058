// The running list's side of a tween: where it sits, and the batched step of plain tweeners
// (the same result as the tween's own step, from the list's arrays, without virtual calls).
#pragma once

#include <cstddef>
#include <functional>
#include <limits>

#include "engine/scene_object.h"
#include "tween/ease.h"
#include "tween_state.h"

namespace tween {

struct TweenAccess {
    static int RunIndex(const Tween& t) { return t.run_index_; }
    static void SetRunIndex(Tween& t, int index) { t.run_index_ = index; }
    static bool Batched(const Tween& t) { return t.batched_; }
    static void Unbatch(Tween& t) { t.Unbatch(); }
    static void Advance(Tween& t, double delta) { t.Advance(delta); }

    // Hands a tween that just stepped its own way to the list when it is plain now: running,
    // started, inside its loops, no callbacks or curve, and a value kind the list can write.
    static void TryBatch(Tween& t) {
        if (t.batched_ || t.plain_refused_ || t.run_index_ < 0 || !t.active_ || !t.playing_ ||
            !t.started_ || t.complete_ || t.cold_ || t.parent_ || t.duration_ <= 0)
            return;
        detail::PlainValues values;
        if (!t.Plain(values) || values.kind == detail::PlainKind::None) {
            t.plain_refused_ = true;
            return;
        }
        detail::RunSlot& s = detail::State().running[size_t(t.run_index_)];
        s.elapsed = t.elapsed_;
        s.inv_duration = t.inv_duration_;
        s.duration = t.duration_;
        s.delay = t.delay_;
        s.time_scale = t.time_scale_;
        // The end of the last loop, as the step compares it (never reached when endless).
        s.end = t.loops_ >= 0 ? double(t.duration_) * t.loops_
                              : std::numeric_limits<double>::infinity();
        s.completed_loops = t.completed_loops_;
        s.kind = values.kind;
        s.ease = t.ease_;
        s.loop_type = t.loop_type_;
        s.unscaled = t.unscaled_;
        s.linked = t.linked_;
        s.link = t.link_;
        for (int c = 0; c < 4; ++c) {
            s.start[c] = values.start[c];
            s.change[c] = values.change[c];
        }
        s.setter = values.setter;
        t.batched_ = true;
    }

    // Steps the batched slot at `index` by `delta` as Tween::Advance would for a step that stays
    // strictly inside one loop. False, with nothing changed, for every other case (a destroyed
    // link, the end of a loop or of the tween): the tween's own step takes those.
    [[gnu::always_inline]] static bool StepPlain(std::vector<detail::RunSlot>& running,
                                                 size_t index, double delta) {
        detail::RunSlot& s = running[index];
        engine::EngineObject* live = nullptr;
        if (s.linked && !(live = s.link.Get())) return false;
        const double time = s.elapsed + delta * s.time_scale;
        const double local = time - s.delay;
        if (!(local > 0) || local >= s.end) return false;
        const int loop = int(local * s.inv_duration);
        const float position = float(local - double(loop) * s.duration);
        if (!(position > 0)) return false;  // rounding of the inverse, or exactly at a loop's end
        s.elapsed = time;
        float at = float(position * s.inv_duration);
        if (s.loop_type == LoopType::Yoyo && (loop % 2) == 1) at = 1 - at;
        const float eased = Evaluate(s.ease, at);
        const bool shifted = s.loop_type == LoopType::Incremental && loop > 0;
        // Component c of the value, as Tweener::ValueAt computes it.
        auto v = [&s, shifted, loop, eased](int c) {
            const float from = shifted ? s.start[c] + s.change[c] * float(loop) : s.start[c];
            return from + s.change[c] * eased;
        };
        using detail::PlainKind;
        switch (s.kind) {
            case PlainKind::Position:
                if (live)
                    static_cast<engine::SceneObject*>(live)->GetTransform().SetPosition(
                        {v(0), v(1), v(2)});
                s.completed_loops = loop;
                return true;
            case PlainKind::Float:
                return Write<float>(running, index, loop, v(0));
            case PlainKind::Vector2:
                return Write<engine::Vector2>(running, index, loop, {v(0), v(1)});
            case PlainKind::Vector3:
                return Write<engine::Vector3>(running, index, loop, {v(0), v(1), v(2)});
            case PlainKind::Vector4:
                return Write<engine::Vector4>(running, index, loop, {v(0), v(1), v(2), v(3)});
            case PlainKind::Color:
                return Write<engine::Color>(running, index, loop, {v(0), v(1), v(2), v(3)});
            case PlainKind::None:
                break;
        }
        return false;
    }

private:
    // Calls the tweener's setter. It may run any code (kill or add tweens, grow the list), so the
    // slot is looked up again afterwards.
    template <class T>
    static bool Write(std::vector<detail::RunSlot>& running, size_t index, int loop, T value) {
        Tween* t = running[index].tween;
        (*static_cast<const std::function<void(const T&)>*>(running[index].setter))(value);
        if (t->batched_)
            running[index].completed_loops = loop;
        else if (t->active_)
            t->completed_loops_ = loop;
        return true;
    }
};

}  // namespace tween

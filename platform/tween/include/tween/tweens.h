// Tweens: the library's static entry. Creates tweens and sequences, runs them once per frame
// (after Update, before LateUpdate) and kills or completes them by target. Main thread only;
// state resets with each engine run.
#pragma once

#include <memory>

#include "tween/sequence.h"
#include "tween/tween.h"

namespace tween {

class Tweens {
public:
    // A running tween from getter's value to `end` over `duration` seconds.
    template <class T>
    static TweenerPtr<T> To(typename Tweener<T>::Getter getter, typename Tweener<T>::Setter setter,
                            T end, float duration) {
        auto t = std::make_shared<Tweener<T>>(std::move(getter), std::move(setter), end, duration);
        Add(t);
        return t;
    }
    // A running tween of a virtual value (no getter): calls setter with values from..to.
    static TweenerPtr<float> Float(float from, float to, float duration,
                                   std::function<void(const float&)> setter);
    static SequencePtr NewSequence();

    // Kill or complete every running tween whose target is `target`; returns how many.
    static int Kill(const void* target, bool complete = false);
    static int Complete(const void* target);
    static int KillById(int id, bool complete = false);
    static int KillAll(bool complete = false);
    static int PauseTarget(const void* target);
    static int PlayTarget(const void* target);
    static bool IsTweening(const void* target);
    // Running tweens (sequences count as one; their children not).
    static int ActiveCount();

    // Library time scale applied to scaled tweens (>= 0).
    static void SetTimeScale(float scale);
    static float TimeScale();

    // Advances every running tween: scaled ones by delta * time scale, unscaled ones by
    // unscaled_delta. The frame loop calls this once per frame; tests and benchmarks may call it
    // directly. No allocation once the running list has grown to its size.
    static void Update(double delta, double unscaled_delta);

    // Registers a new tween with the running list (the factories do this).
    static void Add(const TweenPtr& tween);
};

}  // namespace tween

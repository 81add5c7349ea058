// TweenParams: a set of tween settings and callbacks kept apart from any tween and applied to
// one or more tweens through their setters. Only the settings that were given are applied.
#pragma once

#include <functional>
#include <optional>

#include "engine/animation_curve.h"
#include "tween/ease.h"
#include "tween/tween.h"

namespace tween {

class TweenParams {
public:
    TweenParams& SetId(int id);
    TweenParams& SetTarget(const void* target);
    TweenParams& SetEase(Ease ease);
    TweenParams& SetEase(engine::AnimationCurve curve);
    TweenParams& SetLoops(int loops, LoopType type = LoopType::Restart);
    TweenParams& SetDelay(float seconds);
    TweenParams& SetRelative(bool relative = true);
    TweenParams& SetUpdate(bool unscaled);
    TweenParams& SetAutoKill(bool auto_kill);
    TweenParams& SetTimeScale(float scale);
    TweenParams& OnStart(std::function<void()> callback);
    TweenParams& OnUpdate(std::function<void()> callback);
    TweenParams& OnStepComplete(std::function<void()> callback);
    TweenParams& OnComplete(std::function<void()> callback);
    TweenParams& OnKill(std::function<void()> callback);
    // Forgets every setting.
    TweenParams& Clear();

    // Sets the given settings on the tween (as its own setters would) and returns it.
    Tween& ApplyTo(Tween& tween) const;

private:
    std::optional<int> id_;
    std::optional<const void*> target_;
    std::optional<Ease> ease_;
    std::optional<engine::AnimationCurve> curve_;
    std::optional<std::pair<int, LoopType>> loops_;
    std::optional<float> delay_;
    std::optional<bool> relative_;
    std::optional<bool> unscaled_;
    std::optional<bool> auto_kill_;
    std::optional<float> time_scale_;
    std::function<void()> on_start_, on_update_, on_step_, on_complete_, on_kill_;
};

}  // namespace tween

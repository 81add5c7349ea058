// Animation (the legacy player): named clip states with time, speed, weight and wrap mode.
// Playing states advance after Update by the frame time times their speed and fire their clip
// events; a state that does not loop stops at its end (ClampForever keeps it playing at the end).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "animation/animation_clip.h"
#include "engine/component.h"

namespace animation {

struct AnimationState {
    std::string name;
    AnimationClipPtr clip;
    float time = 0;
    float speed = 1;
    float weight = 0;
    bool enabled = false;  // playing
    WrapMode wrapMode = WrapMode::Default;
    float Length() const { return clip ? clip->Length() : 0; }
    float NormalizedTime() const { return Length() > 0 ? time / Length() : 0; }
    void SetNormalizedTime(float t) { time = t * Length(); }
};

class Animation : public engine::Component {
public:
    AnimationClipPtr clip;  // the default clip
    bool playAutomatically = true;
    WrapMode wrapMode = WrapMode::Default;

    // Adds (or replaces) the state name for clip; none clips are ignored.
    void AddClip(AnimationClipPtr clip, std::string name);
    void RemoveClip(std::string_view name);
    int GetClipCount() const { return int(states_.size()); }
    AnimationState* operator[](std::string_view name);
    AnimationState* GetState(std::string_view name) { return (*this)[name]; }

    // Plays the default clip; false when there is none.
    bool Play();
    // Plays the named state from its start, stopping the others; false for an unknown name.
    bool Play(std::string_view name);
    // Fades the named state in over seconds and the others out (weights only).
    bool CrossFade(std::string_view name, float seconds = 0.3f);
    void Stop();
    void Stop(std::string_view name);
    bool IsPlaying() const;
    bool IsPlaying(std::string_view name) const;

    void Step(float dt);

protected:
    void Start() override;
    void OnEnabled() override;
    void OnDisabled() override;

private:
    void EnsureDefault();
    struct Fade {
        float target = 0, rate = 0;
    };
    std::vector<std::unique_ptr<AnimationState>> states_;
    std::vector<Fade> fades_;
};

}  // namespace animation

// Animation-player states: a clip state or a mixer (1D over a float parameter, 2D over a
// 2-vector) with speed, time, normalised time, duration and active/playing/stopped flags.
// AnimationPlayer plays them: the newly played state becomes active and playing, the others
// fade out over the transition's fade duration and stop. Playing states advance after Update; a
// state's event sequence (player_events.h) fires as it advances at a positive speed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "animation/animation_clip.h"
#include "animation/player_events.h"
#include "engine/component.h"
#include "engine/math.h"

namespace animation {

// A clip to play with its fade, speed and start: what players and editor records hold.
struct ClipTransition {
    AnimationClipPtr clip;
    float fadeDuration = 0.25f;
    float speed = 1;
    float normalizedStartTime = NAN;  // NaN: continue from the state's current time
};

enum class MixerKind { None, Linear, Cartesian2D };

class PlayerState {
public:
    virtual ~PlayerState() = default;
    float speed = 1;
    bool IsActive() const { return active_; }
    bool IsPlaying() const { return playing_; }
    bool IsStopped() const { return !playing_ && weight_ == 0 && !active_; }
    float Time() const { return time_; }
    void SetTime(float t) { time_ = t; }
    // Seconds of one pass at speed 1 (a mixer: its children's lengths by weight).
    virtual float Length() const = 0;
    float NormalizedTime() const { return Length() > 0 ? time_ / Length() : 0; }
    void SetNormalizedTime(float t) { time_ = t * Length(); }
    // Length over |speed| (infinite at speed 0).
    float Duration() const;
    float Weight() const { return weight_; }
    virtual MixerKind Mixer() const { return MixerKind::None; }
    bool loop = false;
    // Callbacks at normalised times of this state; none: no events.
    std::shared_ptr<PlayerEventSequence> events;

    void Play() { playing_ = true; }
    void Stop();

protected:
    friend class AnimationPlayer;
    float time_ = 0;
    float weight_ = 0;
    float target_weight_ = 0;
    float fade_rate_ = 0;
    bool active_ = false;
    bool playing_ = false;
};

class ClipState : public PlayerState {
public:
    explicit ClipState(AnimationClipPtr c) : clip(std::move(c)) {
        loop = clip && clip->IsLooping();
    }
    AnimationClipPtr clip;
    float Length() const override { return clip ? clip->Length() : 0; }
};

// Children placed at thresholds along one float; the parameter weighs the two around it.
class LinearMixerState : public PlayerState {
public:
    void Add(AnimationClipPtr clip, float threshold);
    float parameter = 0;
    // Weights of the children for the current parameter (sum 1 with children).
    std::vector<float> ChildWeights() const;
    float Length() const override;
    MixerKind Mixer() const override { return MixerKind::Linear; }
    struct Child {
        AnimationClipPtr clip;
        float threshold;
    };
    std::vector<Child> children;
};

// Children placed at points of a plane; weights by inverse squared distance (a child at the
// parameter takes all).
class MixerState2D : public PlayerState {
public:
    void Add(AnimationClipPtr clip, engine::Vector2 position);
    engine::Vector2 parameter;
    std::vector<float> ChildWeights() const;
    float Length() const override;
    MixerKind Mixer() const override { return MixerKind::Cartesian2D; }
    struct Child {
        AnimationClipPtr clip;
        engine::Vector2 position;
    };
    std::vector<Child> children;
};

class AnimationPlayer : public engine::Component {
public:
    // The state for clip (made on first use), played with the transition's fade and speed.
    std::shared_ptr<PlayerState> Play(const ClipTransition& transition);
    std::shared_ptr<PlayerState> Play(const AnimationClipPtr& clip, float fadeDuration = 0);
    // Plays a state made by the caller (a mixer), adding it when new.
    std::shared_ptr<PlayerState> Play(const std::shared_ptr<PlayerState>& state,
                                      float fadeDuration = 0);
    void Stop();
    std::shared_ptr<ClipState> GetState(const AnimationClipPtr& clip) const;
    const std::vector<std::shared_ptr<PlayerState>>& States() const { return states_; }
    bool IsPlaying() const;
    void Step(float dt);

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    std::vector<std::shared_ptr<PlayerState>> states_;
};

}  // namespace animation

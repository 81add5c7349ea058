// Feedback players of the feedback-effects stand-in: a component holding an ordered list of
// feedbacks that play, stop and reset together. Feedbacks with their own timing run in game
// time (after their delay, for their duration); state only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/animation_curve.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "feedback/shaker.h"

namespace feedback {

class FeedbackPlayer;

class Feedback {
public:
    virtual ~Feedback() = default;
    bool Active = true;
    std::string Label;
    int Channel = 0;
    float InitialDelay = 0;
    float Duration = 0;

    bool IsPlaying() const { return playing_; }
    int PlayCount() const { return play_count_; }

protected:
    friend class FeedbackPlayer;
    virtual void Initialization(FeedbackPlayer&) {}
    virtual void CustomPlay(engine::Vector3 /*position*/, float /*intensity*/) {}
    // Normalised time 0..1 while running (feedbacks with a duration).
    virtual void CustomUpdate(float /*t*/) {}
    virtual void CustomStop() {}
    virtual void CustomReset() {}

private:
    bool playing_ = false;
    bool begun_ = false;
    double start_ = 0;
    int play_count_ = 0;
    float intensity_ = 1;
    engine::Vector3 position_;
};

enum class InitializationMode { Script, Awake, Start };

class FeedbackPlayer : public engine::Component {
public:
    InitializationMode InitMode = InitializationMode::Start;
    bool AutoPlayOnStart = false;
    bool AutoPlayOnEnable = false;
    float FeedbacksIntensity = 1;

    void AddFeedback(std::shared_ptr<Feedback> f) { feedbacks_.push_back(std::move(f)); }
    bool RemoveFeedback(const Feedback* f);
    const std::vector<std::shared_ptr<Feedback>>& Feedbacks() const { return feedbacks_; }
    template <class T>
    std::shared_ptr<T> GetFeedbackOfType() const {
        for (auto& f : feedbacks_)
            if (auto t = std::dynamic_pointer_cast<T>(f)) return t;
        return nullptr;
    }

    void Initialization();
    bool IsInitialized() const { return initialized_; }
    // Plays every active feedback (initialising first when needed).
    void PlayFeedbacks();
    void PlayFeedbacks(engine::Vector3 position, float intensity = 1);
    void StopFeedbacks();
    void ResetFeedbacks();
    bool IsPlaying() const;

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void Start() override;
    void Update() override;

private:
    std::vector<std::shared_ptr<Feedback>> feedbacks_;
    bool initialized_ = false;
};

// Scale animation of a target transform along a curve remapped to RemapZero..RemapOne;
// Additive adds the value to the scale at play time.
class ScaleFeedback : public Feedback {
public:
    engine::ObjectHandle AnimateScaleTarget;
    bool AnimateX = false, AnimateY = true, AnimateZ = false;
    bool Additive = true;
    engine::AnimationCurve Curve = engine::AnimationCurve({{0, 0}, {1, 1}});
    float RemapZero = 0, RemapOne = 1;

protected:
    void CustomPlay(engine::Vector3, float) override;
    void CustomUpdate(float t) override;
    void CustomReset() override;

private:
    engine::Vector3 initial_{1, 1, 1};
};

// Broadcasts a shake request on its channel (what shaker feedbacks do).
class ShakeFeedback : public Feedback {
public:
    ShakeRequest Request;

protected:
    void CustomPlay(engine::Vector3, float intensity) override;
    void CustomStop() override;
};

}  // namespace feedback

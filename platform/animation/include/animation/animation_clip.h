// AnimationClip: a clip's length, frame rate, wrap mode and its events (by time, with a function
// name and parameters). Nothing is sampled; players only keep time and fire the events.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/asset_object.h"

namespace animation {

enum class WrapMode { Default = 0, Once = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

struct AnimationEvent {
    float time = 0;
    std::string functionName;
    std::string stringParameter;
    float floatParameter = 0;
    int intParameter = 0;
    std::shared_ptr<engine::AssetObject> objectReferenceParameter;
};

class AnimationClip : public engine::AssetObject {
public:
    // A clip of length seconds (negative and non-finite lengths become 0).
    explicit AnimationClip(std::string name = {}, float length = 1, float frameRate = 30);

    float Length() const { return length_; }
    void SetLength(float seconds);
    float frameRate = 30;
    WrapMode wrapMode = WrapMode::Default;
    bool legacy = false;
    bool IsLooping() const { return wrapMode == WrapMode::Loop || wrapMode == WrapMode::PingPong; }

    // Events in time order (equal times keep the order added).
    const std::vector<AnimationEvent>& Events() const { return events_; }
    void AddEvent(AnimationEvent e);
    void SetEvents(std::vector<AnimationEvent> events);

protected:
    std::shared_ptr<engine::AssetObject> CloneAsset() const override;

private:
    float length_ = 1;
    std::vector<AnimationEvent> events_;
};

using AnimationClipPtr = std::shared_ptr<AnimationClip>;

}  // namespace animation

// Global finger events of the touch-gesture library: every touch anywhere on the screen, raised
// once per frame at the start of the frame (after Input's touches are sampled), before Update.
#pragma once

#include "engine/event.h"
#include "engine/math.h"

namespace input {

struct Finger {
    int index = 0;  // the touch's fingerId
    engine::Vector2 screenPosition;
    engine::Vector2 lastScreenPosition;  // last frame's
    engine::Vector2 startScreenPosition;
    float age = 0;  // seconds since it went down
    engine::Vector2 ScreenDelta() const { return screenPosition - lastScreenPosition; }
};

class FingerEvents {
public:
    static engine::Event<const Finger&>& OnFingerDown();
    static engine::Event<const Finger&>& OnFingerUpdate();  // every frame a finger is down
    static engine::Event<const Finger&>& OnFingerUp();
    static engine::Event<const Finger&>& OnFingerCancel();
};

}  // namespace input

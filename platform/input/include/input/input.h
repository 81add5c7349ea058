// Input: this frame's touches with their phases, the mouse buttons and the primary pointer,
// sampled once at the start of each frame from what the device (or a test's InputDriver)
// reported since. Screen positions are in pixels, origin at the bottom left. Main thread only.
#pragma once

#include <vector>

#include "engine/math.h"

namespace input {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    engine::Vector2 position;
    engine::Vector2 deltaPosition;  // since the last frame
    float deltaTime = 0;            // seconds since the last change of this touch
    int tapCount = 1;
    TouchPhase phase = TouchPhase::Began;
};

// The pointer the game treats as "the" pointer: the mouse, or the first touch while any touch
// is down.
struct Pointer {
    engine::Vector2 position;
    engine::Vector2 delta;
    bool pressed = false;
    bool pressedThisFrame = false;
    bool releasedThisFrame = false;
};

class Input {
public:
    static int TouchCount();
    // Throws std::out_of_range for an index outside 0..TouchCount()-1.
    static Touch GetTouch(int index);
    static const std::vector<Touch>& Touches();
    static bool TouchSupported();
    static void SetTouchSupported(bool supported);

    // Mouse buttons 0 (primary), 1 (secondary), 2 (middle); other numbers are never pressed.
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static engine::Vector3 MousePosition();
    // With it set (the default) the first touch also drives mouse button 0 and the position.
    static bool SimulateMouseWithTouches();
    static void SetSimulateMouseWithTouches(bool simulate);

    static Pointer PrimaryPointer();
};

}  // namespace input

// Test helper: scripts touches and the mouse. Each call is what the device reports; the next
// frame samples it. A finger goes through one phase per frame: a press and a release reported
// in the same frame give Began in that frame and Ended in the next.
#pragma once

#include "engine/math.h"

namespace input::testing {

class InputDriver {
public:
    InputDriver();
    ~InputDriver();  // lifts every finger and button still down, without a frame
    InputDriver(const InputDriver&) = delete;
    InputDriver& operator=(const InputDriver&) = delete;

    void Press(int finger, engine::Vector2 position);
    void Move(int finger, engine::Vector2 position);
    void Release(int finger);
    void Cancel(int finger);

    void MouseMove(engine::Vector2 position);
    void MouseDown(int button = 0);
    void MouseUp(int button = 0);

    // Press and release: Began in the next frame, Ended in the one after.
    void Tap(int finger, engine::Vector2 position);
};

}  // namespace input::testing

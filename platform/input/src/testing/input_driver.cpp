// The test input driver: posts device reports for the next frame to sample.
#include "input/testing/input_driver.h"

#include <vector>

#include "input_state.h"

namespace input::testing {

using detail::Post;
using detail::RawEvent;
using detail::RawKind;

InputDriver::InputDriver() = default;

// Clearing pending also drops reports deferred from an earlier frame. Tracks marked ended are
// erased by the next Sample before it raises events, so these fingers give no up or cancel event.
// Until that sample, Input still returns the last frame's touches.
InputDriver::~InputDriver() {
    auto& s = detail::State();
    s.pending.clear();
    for (auto& [id, t] : s.fingers) t.ended = true;
    s.device_buttons = {};
}

void InputDriver::Press(int finger, engine::Vector2 p) {
    Post({RawKind::Press, finger, p});
}
void InputDriver::Move(int finger, engine::Vector2 p) {
    Post({RawKind::Move, finger, p});
}
void InputDriver::Release(int finger) {
    Post({RawKind::Release, finger, {}});
}
void InputDriver::Cancel(int finger) {
    Post({RawKind::Cancel, finger, {}});
}
void InputDriver::MouseMove(engine::Vector2 p) {
    Post({RawKind::MouseMove, 0, p});
}
void InputDriver::MouseDown(int button) {
    Post({RawKind::MouseDown, button, {}});
}
void InputDriver::MouseUp(int button) {
    Post({RawKind::MouseUp, button, {}});
}

// Both reports enter the queue together; Sample applies the Press and defers the Release by one
// frame.
void InputDriver::Tap(int finger, engine::Vector2 p) {
    Press(finger, p);
    Release(finger);
}

}  // namespace input::testing

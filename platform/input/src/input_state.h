// Input's module state in one record (reset with each engine run) and the device queue the
// driver feeds.
#pragma once

#include <array>
#include <map>
#include <vector>

#include "input/finger_events.h"
#include "input/input.h"

namespace input::detail {

enum class RawKind { Press, Move, Release, Cancel, MouseMove, MouseDown, MouseUp };

struct RawEvent {
    RawKind kind;
    int id = 0;  // finger or button
    engine::Vector2 position;
};

struct FingerTrack {
    Touch touch;
    Finger finger;
    bool ended = false;  // Ended or Canceled was shown: dropped next frame
};

struct InputState {
    std::vector<RawEvent> pending;
    std::map<int, FingerTrack> fingers;  // by fingerId, in id order
    std::vector<Touch> touches;
    std::array<bool, 3> device_buttons{};  // as the device reports
    std::array<bool, 3> buttons{};
    std::array<bool, 3> was_pressed{};  // last frame's buttons
    std::array<bool, 3> down{};
    std::array<bool, 3> up{};
    engine::Vector2 device_mouse;
    engine::Vector2 mouse;
    engine::Vector2 last_mouse;
    bool touch_supported = true;
    bool simulate_mouse = true;
    int hook_id = -1;
    engine::Event<const Finger&> on_down, on_update, on_up, on_cancel;
};

InputState& State();
// Queues a device report (hooks the frame loop on first use).
void Post(RawEvent event);
// Builds this frame's touches, buttons and pointer, then raises the finger events.
void Sample(double delta);

}  // namespace input::detail

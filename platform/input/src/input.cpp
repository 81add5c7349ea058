// Frame sampling of touches, mouse buttons and the primary pointer, and the finger events.
#include "input/input.h"

#include <stdexcept>
#include <string>

#include "engine/engine.h"
#include "input/finger_events.h"
#include "input_state.h"

namespace input {
namespace detail {

// The record is built on the first call and lives until the process exits. Resets assign into this
// same object, so references taken earlier still point at the live state.
InputState& State() {
    static InputState state;
    return state;
}

namespace {

// Puts hook_id back to -1 along with everything else, so the first Post after a reset hooks Sample
// into the new engine run.
void Reset() {
    auto& s = State();
    s = InputState{};
}

// Before the engine is initialized this returns without hooking. Post still queues its report, and
// a later Post made once the engine is up installs the hook that drains the queue.
void EnsureHooked() {
    auto& s = State();
    if (s.hook_id >= 0 || !engine::Engine::IsInitialized()) return;
    engine::Engine::RegisterModuleReset(&Reset);
    s.hook_id = engine::Engine::AddHook(engine::FramePoint::FrameStart, &Sample);
}

bool ValidButton(int b) {
    return b >= 0 && b < 3;
}

}  // namespace

void Post(RawEvent event) {
    EnsureHooked();
    State().pending.push_back(event);
}

// The order of the stages matters: age the known fingers, apply the queue, rebuild the touch list,
// derive the mouse from it, then raise events, so listeners read a finished frame through Input.
void Sample(double delta) {
    auto& s = State();
    float dt = float(delta);
    // Last frame's ended touches go; the others start out stationary.
    for (auto it = s.fingers.begin(); it != s.fingers.end();) {
        // An ended track survives one sample so that callers can read its Ended or Canceled phase,
        // and it goes here before the queue is read, which frees the id for a new Press.
        if (it->second.ended) {
            it = s.fingers.erase(it);
            continue;
        }
        auto& t = it->second;
        t.touch.phase = TouchPhase::Stationary;
        t.touch.deltaPosition = {};
        t.touch.deltaTime += dt;
        t.finger.lastScreenPosition = t.finger.screenPosition;
        t.finger.age += dt;
        ++it;
    }
    // Saved before the mouse is recomputed below; PrimaryPointer subtracts it to get the frame's
    // delta.
    s.last_mouse = s.mouse;
    s.down = {};
    s.up = {};

    // One phase change per finger per frame: later reports wait for the next frame.
    std::vector<RawEvent> later;
    // Holds the fingers that began or ended in this sample. Every further report for such a finger
    // is deferred in its original order, so Press, Move, Release queued together take effect as
    // Press now, then Move and Release together in the next frame.
    std::map<int, bool> changed;
    for (const RawEvent& e : s.pending) {
        switch (e.kind) {
            case RawKind::MouseMove:
                s.device_mouse = e.position;
                continue;
            case RawKind::MouseDown:
            case RawKind::MouseUp:
                // Buttons are not deferred like fingers: the last report for a button before the
                // sample decides its state.
                if (ValidButton(e.id)) s.device_buttons[e.id] = e.kind == RawKind::MouseDown;
                continue;
            default:
                break;
        }
        if (changed[e.id]) {
            later.push_back(e);
            continue;
        }
        auto it = s.fingers.find(e.id);
        if (e.kind == RawKind::Press) {
            if (it != s.fingers.end()) continue;  // already down: a repeated report
            FingerTrack track;
            track.touch.fingerId = e.id;
            track.touch.position = e.position;
            track.touch.phase = TouchPhase::Began;
            track.finger.index = e.id;
            track.finger.screenPosition = track.finger.lastScreenPosition =
                track.finger.startScreenPosition = e.position;
            s.fingers.emplace(e.id, track);
            changed[e.id] = true;
            continue;
        }
        if (it == s.fingers.end()) continue;  // nothing down under that id
        FingerTrack& t = it->second;
        if (e.kind == RawKind::Move) {
            if (e.position == t.touch.position) continue;
            // Moves add up and do not mark the finger as changed, so several fit in one frame and
            // a Release after them still applies, giving an Ended touch with a nonzero delta.
            t.touch.deltaPosition = t.touch.deltaPosition + (e.position - t.touch.position);
            t.touch.position = e.position;
            t.finger.screenPosition = e.position;
            if (t.touch.phase != TouchPhase::Began) t.touch.phase = TouchPhase::Moved;
            t.touch.deltaTime = 0;
        } else {
            t.touch.phase = e.kind == RawKind::Release ? TouchPhase::Ended : TouchPhase::Canceled;
            t.ended = true;
            changed[e.id] = true;
        }
    }
    // Has to happen before the events are raised: a listener that scripts input appends to
    // pending, and assigning afterwards would discard its reports.
    s.pending = std::move(later);

    s.touches.clear();
    // The map iterates by id, so the front touch is the lowest finger id, not the one pressed
    // earliest.
    for (auto& [id, t] : s.fingers) s.touches.push_back(t.touch);

    s.buttons = s.device_buttons;
    s.mouse = s.device_mouse;
    // A first touch that is ending counts as not pressed, so button 0 goes up in the same frame
    // the touch shows Ended. The "or" keeps the button held while the device itself still reports
    // it down.
    if (s.simulate_mouse && !s.touches.empty()) {
        const Touch& first = s.touches.front();
        s.mouse = first.position;
        s.buttons[0] = s.buttons[0] ||
                       (first.phase != TouchPhase::Ended && first.phase != TouchPhase::Canceled);
    }
    // Edges come from the combined state, after touch simulation. Over three frames of pressed,
    // pressed, released, down is true only in the first and up only in the third. was_pressed is
    // overwritten last because both edges read it.
    for (int b = 0; b < 3; ++b) {
        s.down[b] = s.buttons[b] && !s.was_pressed[b];
        s.up[b] = !s.buttons[b] && s.was_pressed[b];
        s.was_pressed[b] = s.buttons[b];
    }

    // Finger events, in finger order; copies so listeners may script more input.
    std::vector<FingerTrack> tracks;
    for (auto& [id, t] : s.fingers) tracks.push_back(t);
    for (const auto& t : tracks) {
        switch (t.touch.phase) {
            case TouchPhase::Began:
                s.on_down.Invoke(t.finger);
                break;
            case TouchPhase::Ended:
                s.on_up.Invoke(t.finger);
                break;
            case TouchPhase::Canceled:
                s.on_cancel.Invoke(t.finger);
                break;
            default:
                break;
        }
        // An ending finger gets an update after its up event, while a canceled one gets only the
        // cancel.
        if (t.touch.phase != TouchPhase::Canceled) s.on_update.Invoke(t.finger);
    }
}

}  // namespace detail

using detail::State;

int Input::TouchCount() {
    return int(State().touches.size());
}
Touch Input::GetTouch(int index) {
    const auto& t = State().touches;
    if (index < 0 || size_t(index) >= t.size())
        throw std::out_of_range("touch index " + std::to_string(index) + " out of range");
    return t[size_t(index)];
}
const std::vector<Touch>& Input::Touches() {
    return State().touches;
}
bool Input::TouchSupported() {
    return State().touch_supported;
}
void Input::SetTouchSupported(bool supported) {
    State().touch_supported = supported;
}

bool Input::GetMouseButton(int b) {
    // The range test comes first because it guards the array index.
    return b >= 0 && b < 3 && State().buttons[b];
}
bool Input::GetMouseButtonDown(int b) {
    return b >= 0 && b < 3 && State().down[b];
}
bool Input::GetMouseButtonUp(int b) {
    return b >= 0 && b < 3 && State().up[b];
}
engine::Vector3 Input::MousePosition() {
    auto m = State().mouse;
    return {m.x, m.y, 0};
}
bool Input::SimulateMouseWithTouches() {
    return State().simulate_mouse;
}
void Input::SetSimulateMouseWithTouches(bool simulate) {
    State().simulate_mouse = simulate;
}

// Touches take precedence here even when mouse simulation is off; that flag affects only the mouse
// state computed in Sample.
Pointer Input::PrimaryPointer() {
    const auto& s = State();
    Pointer p;
    if (!s.touches.empty()) {
        const Touch& t = s.touches.front();
        p.position = t.position;
        p.delta = t.deltaPosition;
        p.pressed = t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled;
        p.pressedThisFrame = t.phase == TouchPhase::Began;
        // An ended touch stays listed for a single frame, so this is true for one frame per
        // release.
        p.releasedThisFrame = !p.pressed;
        return p;
    }
    p.position = s.mouse;
    p.delta = s.mouse - s.last_mouse;
    p.pressed = s.buttons[0];
    p.pressedThisFrame = s.down[0];
    p.releasedThisFrame = s.up[0];
    return p;
}

engine::Event<const Finger&>& FingerEvents::OnFingerDown() {
    return State().on_down;
}
engine::Event<const Finger&>& FingerEvents::OnFingerUpdate() {
    return State().on_update;
}
engine::Event<const Finger&>& FingerEvents::OnFingerUp() {
    return State().on_up;
}
engine::Event<const Finger&>& FingerEvents::OnFingerCancel() {
    return State().on_cancel;
}

}  // namespace input

// PointIsOverUI over the engine's UI event system and touches.
#include "luabridge/point_is_over_ui.h"

#include <memory>

#include "engine/log.h"
#include "engine/scene_object.h"
#include "input/input.h"
#include "ui/event_system.h"
#include "ui/rect_layout.h"

namespace {
// Answers whether something is over the UI, either by a raycast at a screen position or from the
// event system's tracked pointer. IsOverUI and IsOverUICanvas raycast only while touch 0 is in its
// Began phase; otherwise both return the tracked pointer's answer, and the canvas plays no part.
// The shared instance, made on first use and kept in this slot, holds the hit list that each
// position query overwrites.
std::unique_ptr<PointIsOverUI>& Slot() {
    static std::unique_ptr<PointIsOverUI> instance;
    return instance;
}

// The walk starts at the object itself, so a hit on the root counts. A handle that resolves to
// null never enters the loop and gives false.
bool Under(const engine::SceneObject* o, const engine::SceneObject& root) {
    for (; o; o = o->Parent().Get())
        if (o == &root) return true;
    return false;
}

// Touch 0 when it has just begun.
const input::Touch* BeganTouch() {
    if (input::Input::TouchCount() < 1) return nullptr;
    const input::Touch& t = input::Input::Touches().front();
    return t.phase == input::TouchPhase::Began ? &t : nullptr;
}

bool Logged(bool answer) {
    engine::Log::Error(std::string(PointIsOverUI::kPlatformTag) + (answer ? "True" : "False"));
    return answer;
}

bool PointerOver() {
    const ui::EventSystem* es = ui::EventSystem::Current();
    return es && es->IsPointerOverGameObject();
}
}  // namespace

PointIsOverUI& PointIsOverUI::Instance() {
    auto& slot = Slot();
    if (!slot) slot = std::make_unique<PointIsOverUI>();
    return *slot;
}

void PointIsOverUI::ResetInstance() {
    // References obtained from Instance earlier are invalid after this; the next call makes a new
    // object with empty results.
    Slot().reset();
}

bool PointIsOverUI::IsPointerOverUIObject(int) {
    return PointerOver();
}

bool PointIsOverUI::IsPointerOverUIObject(engine::Vector2 screenPosition) {
    // Clearing comes before the event system check, so a query without one leaves no old hits for
    // the canvas overload to filter.
    results.clear();
    const ui::EventSystem* es = ui::EventSystem::Current();
    if (!es) return false;
    for (const auto& hit : es->RaycastAll(screenPosition)) results.push_back(hit);
    return !results.empty();
}

bool PointIsOverUI::IsPointerOverUIObject(const ui::Canvas& canvas,
                                          engine::Vector2 screenPosition) {
    // The return value is ignored because the answer depends on what is left in results: with
    // three hits and one below the canvas, one remains and the answer is true.
    IsPointerOverUIObject(screenPosition);
    std::erase_if(results,
                  [&](const engine::ObjectHandle& h) { return !Under(h.Get(), canvas.Owner()); });
    return !results.empty();
}

bool PointIsOverUI::IsOverUI() {
    if (const input::Touch* t = BeganTouch())
        return Logged(Instance().IsPointerOverUIObject(t->position));
    return PointerOver();
}

bool PointIsOverUI::IsOverUICanvas(const ui::Canvas& canvas) {
    if (const input::Touch* t = BeganTouch())
        return Logged(Instance().IsPointerOverUIObject(canvas, t->position));
    return PointerOver();
}

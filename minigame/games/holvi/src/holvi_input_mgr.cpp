// Pointer hub: press, release and drag passed on with the pointer's event data.
#include "holvi/holvi_input_mgr.h"

#include "engine/application.h"

namespace CasualGame::Holvi {

void HolviInputMgr::OnPointerDown(ui::PointerEventData& data) {
    ped = data;
    if (onPointerDown.ListenerCount() > 0) onPointerDown.Invoke();
}

void HolviInputMgr::OnPointerUp(ui::PointerEventData& data) {
    ped = data;
    if (onPointerUp.ListenerCount() > 0) onPointerUp.Invoke();
    ped.reset();
}

void HolviInputMgr::OnBeginDrag(ui::PointerEventData& data) {
    ped = data;
}

void HolviInputMgr::OnDrag(ui::PointerEventData& data) {
    // Listeners read the pointer where it is now.
    ped = data;
    if (onDrag.ListenerCount() > 0) {
        const float w = float(engine::Application::ScreenWidth());
        const float h = float(engine::Application::ScreenHeight());
        onDrag.Invoke(engine::Vector2{w > 0 ? data.delta.x / w : 0, h > 0 ? data.delta.y / h : 0});
    }
}

void HolviInputMgr::OnEndDrag(ui::PointerEventData&) {
    ped.reset();
}

}  // namespace CasualGame::Holvi

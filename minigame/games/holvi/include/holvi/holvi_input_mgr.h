// HolviInputMgr: the pointer-event hub of the play area. It keeps the event data of the pointer
// that is down or dragging and passes press, release and drag movement on to its listeners.
#pragma once

#include <optional>

#include "engine/event.h"
#include "engine/math.h"
#include "tamskg/tamskg.h"
#include "ui/event_system.h"

namespace CasualGame::Holvi {

class HolviInputMgr : public TamskG::TamskMonoSingleton<HolviInputMgr>,
                      public ui::IPointerDownHandler,
                      public ui::IPointerUpHandler,
                      public ui::IBeginDragHandler,
                      public ui::IDragHandler,
                      public ui::IEndDragHandler {
public:
    static HolviInputMgr* Instance() { return _Instance(); }

    // Drag movement since the last event, as shares of the screen width and height.
    engine::Event<engine::Vector2> onDrag;
    engine::Event<> onPointerDown;
    engine::Event<> onPointerUp;
    // The pointer that is down or dragging; none while no pointer is down.
    std::optional<ui::PointerEventData> ped;

    void OnPointerDown(ui::PointerEventData& data) override;
    // Listeners run while ped still holds the release.
    void OnPointerUp(ui::PointerEventData& data) override;
    void OnBeginDrag(ui::PointerEventData& data) override;
    void OnDrag(ui::PointerEventData& data) override;
    void OnEndDrag(ui::PointerEventData& data) override;
};

}  // namespace CasualGame::Holvi

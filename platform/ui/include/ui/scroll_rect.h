// ScrollRect: a content rectangle moved inside a viewport by drags along the allowed axes. With
// Clamped movement the content's edges never come inside the viewport's; normalizedPosition is
// 0 at the left/bottom end and 1 at the right/top end (0 on an axis where the content fits).
#pragma once

#include "engine/event.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "ui/event_system.h"
#include "ui/rect_layout.h"

namespace ui {

enum class MovementType { Unrestricted, Clamped };

class ScrollRect : public engine::Component,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
public:
    engine::Handle<RectLayout> content;
    engine::Handle<RectLayout> viewport;  // none: this object's RectLayout
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Clamped;
    engine::Event<engine::Vector2> onValueChanged;

    engine::Vector2 NormalizedPosition() const;
    void SetNormalizedPosition(engine::Vector2 p);
    // Content movement per second during the last drag frame.
    engine::Vector2 Velocity() const { return velocity_; }
    bool Dragging() const { return dragging_; }

    void OnBeginDrag(PointerEventData&) override;
    void OnDrag(PointerEventData& data) override;
    void OnEndDrag(PointerEventData&) override;

private:
    const RectLayout* View() const;
    void MoveContent(engine::Vector2 delta);
    engine::Vector2 velocity_;
    bool dragging_ = false;
};

}  // namespace ui

// EventSystem: turns the primary pointer (input module) into UI pointer events once per frame
// (in its Update). Each canvas with a GraphicRaycaster is tested; the hit drawn on top wins (the
// canvas with the higher sorting order, then the later graphic in hierarchy order). Events go to
// the nearest object, from the hit up through its parents, with a receiver for that event.
// Order within a frame: exit, enter, down; then begin drag, drag; then up, click, end drag.
#pragma once

#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "ui/base_event_data.h"
#include "ui/graphic.h"

namespace ui {

struct PointerEventData : BaseEventData {
    int pointerId = -1;
    engine::Vector2 position;
    engine::Vector2 delta;
    engine::Vector2 pressPosition;
    engine::ObjectHandle pointerEnter;     // object under the pointer
    engine::ObjectHandle pointerPress;     // receiver of the down event
    engine::ObjectHandle pointerDrag;      // receiver of drag events
    engine::ObjectHandle rawPointerPress;  // the object hit at press
    bool dragging = false;
    bool eligibleForClick = false;
    int clickCount = 0;
};

class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData&) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData&) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData&) = 0;
};
class IPointerEnterHandler {
public:
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData&) = 0;
};
class IPointerExitHandler {
public:
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData&) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData&) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData&) = 0;
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData&) = 0;
};

// Marks a canvas as hit-testable.
class GraphicRaycaster : public engine::Component {};

class EventSystem : public engine::Component {
public:
    // The enabled event system (the last one enabled), or nullptr.
    static EventSystem* Current();

    // Pixels the pointer must move from its press before dragging starts.
    int pixelDragThreshold = 10;

    // Objects hit at a screen point, top-most first.
    std::vector<engine::ObjectHandle> RaycastAll(engine::Vector2 screen) const;
    // The primary pointer is over a UI object.
    bool IsPointerOverGameObject() const;
    const PointerEventData& Pointer() const { return data_; }

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void Update() override;

private:
    void Release(engine::Vector2 position);
    PointerEventData data_;
    bool pressed_ = false;
};

}  // namespace ui

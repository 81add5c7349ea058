// PointIsOverUI: whether a touch or pointer is over a UI element, asked of the current UI event
// system. Queries without a current event system answer false. Main thread only.
#pragma once

#include <vector>

#include "engine/handle.h"
#include "engine/math.h"

namespace ui {
class Canvas;
}

class PointIsOverUI {
public:
    static PointIsOverUI& Instance();
    static void ResetInstance();  // tests, engine restarts

    // Hits of the last position query, reused by every query.
    std::vector<engine::ObjectHandle> results;

    // The event system's pointer over a UI element (it tracks one pointer, whatever the id).
    bool IsPointerOverUIObject(int fingerID);
    // Any UI element under the screen position.
    bool IsPointerOverUIObject(engine::Vector2 screenPosition);
    // The same, counting only elements on the canvas's object or below it.
    bool IsPointerOverUIObject(const ui::Canvas& canvas, engine::Vector2 screenPosition);

    // When touch 0 has just begun: the position query for it (the answer is logged as an error
    // after kPlatformTag, "True" or "False"); otherwise the event system's pointer.
    static bool IsOverUI();
    static bool IsOverUICanvas(const ui::Canvas& canvas);

    static constexpr const char* kPlatformTag = "[linux] IsOverUI ";
};

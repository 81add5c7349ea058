// UI layout pieces: RectLayout (an object's rectangle: size and pivot around its position),
// Canvas (a root of UI drawn in screen space, with a sort order), and the screen-point test.
#pragma once

#include "engine/component.h"
#include "engine/math.h"
#include "engine/rect.h"

namespace render {
class Camera;
}

namespace ui {

class RectLayout : public engine::Component {
public:
    engine::Vector2 sizeDelta{100, 100};
    engine::Vector2 pivot{0.5f, 0.5f};
    // The rectangle in the canvas plane: position (x, y) minus pivot times size.
    engine::Rect ScreenRect() const;
};

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

class Canvas : public engine::Component {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;
    render::Camera* worldCamera = nullptr;  // for the camera modes (not owned)
};

class RectTransformUtility {
public:
    // Overlay canvases take screen points as they are; the camera is not used for them.
    static bool RectangleContainsScreenPoint(const RectLayout& rect, engine::Vector2 point,
                                             const render::Camera* camera = nullptr);
};

// Registers the ui component types ("RectTransform", "Canvas", "GraphicRaycaster",
// "EventSystem", "Image"); later calls do nothing.
void RegisterTypes();

}  // namespace ui

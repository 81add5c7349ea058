// UI layout pieces: RectLayout (an object's rectangle: anchors in its parent's rectangle, size
// delta and pivot around its position), Canvas (a root of UI, with a sort order), and the
// screen-point utilities (point in rectangle, screen point projected onto a rectangle's plane).
#pragma once

#include <array>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/rect.h"

namespace render {
class Camera;
}

namespace ui {

// The anchored position is the object's local position relative to its anchor reference point
// in the parent's rectangle (the parent's pivot when the parent has no RectLayout); resizing a
// parent does not move its children.
class RectLayout : public engine::Component {
public:
    engine::Vector2 anchorMin{0.5f, 0.5f};
    engine::Vector2 anchorMax{0.5f, 0.5f};
    engine::Vector2 sizeDelta{100, 100};
    engine::Vector2 pivot{0.5f, 0.5f};

    // In local space around the pivot: size = parent size * (anchorMax - anchorMin) + sizeDelta.
    engine::Rect GetRect() const;
    engine::Vector2 AnchoredPosition() const;
    void SetAnchoredPosition(engine::Vector2 p);
    engine::Vector3 AnchoredPosition3D() const;
    void SetAnchoredPosition3D(engine::Vector3 p);
    // Lower-left and upper-right corners relative to the anchors; setting one keeps the other.
    engine::Vector2 OffsetMin() const;
    void SetOffsetMin(engine::Vector2 v);
    engine::Vector2 OffsetMax() const;
    void SetOffsetMax(engine::Vector2 v);
    // World corners: bottom left, top left, top right, bottom right.
    std::array<engine::Vector3, 4> GetWorldCorners() const;
    // The x/y bounds of the world corners (screen pixels for an overlay canvas).
    engine::Rect ScreenRect() const;

private:
    engine::Vector2 AnchorReference() const;
};

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

class Canvas : public engine::Component {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;
    render::Camera* worldCamera = nullptr;  // for the camera modes (not owned)
    // The camera that sees this canvas: none for an overlay canvas.
    const render::Camera* EventCamera() const;
};

class RectTransformUtility {
public:
    // Without a camera (overlay canvases) screen points are world points on the canvas plane.
    static bool RectangleContainsScreenPoint(const RectLayout& rect, engine::Vector2 point,
                                             const render::Camera* camera = nullptr);
    // Projects the screen point along the camera's ray (straight into the screen without a
    // camera) onto the rectangle's plane. False, with world unchanged, when the ray runs along
    // the plane or the plane lies behind the camera.
    static bool ScreenPointToWorldPointInRectangle(const RectLayout& rect, engine::Vector2 screen,
                                                   const render::Camera* camera,
                                                   engine::Vector3& world);
};

// Registers the ui component types ("RectTransform", "Canvas", "GraphicRaycaster",
// "EventSystem", the graphics and the controls); later calls do nothing.
void RegisterTypes();

}  // namespace ui

// Rectangle layout (anchors, offsets, corners), canvases' event cameras and the screen-point
// utilities.
#include "ui/rect_layout.h"

#include <algorithm>
#include <cmath>

#include "engine/scene_object.h"
#include "engine/transform.h"
#include "render/camera.h"

namespace ui {
namespace {

using engine::Vector2;
using engine::Vector3;

// Derives rectangles from anchors, size delta and pivot, and converts between layout values and
// the transform. Anchored positions and offsets are not stored: they are computed from the
// transform's local position, and sizes follow the parent's rectangle up the hierarchy. A hit test
// turns the screen point into a ray, meets the rectangle's plane, and checks that point in local
// space.
Vector2 Mul(Vector2 a, Vector2 b) {
    return {a.x * b.x, a.y * b.y};
}

engine::Rect ParentRect(const RectLayout& r) {
    if (auto* parent = r.Owner().ParentPtr())
        if (auto p = parent->GetComponent<RectLayout>()) return p->GetRect();
    return {};
}

}  // namespace

engine::Rect RectLayout::GetRect() const {
    // In a parent 800 wide, anchors 0 to 1 with a size delta of -20 give 780; with equal anchors
    // the size is the delta alone.
    Vector2 size = Mul(ParentRect(*this).Size(), anchorMax - anchorMin) + sizeDelta;
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Vector2 RectLayout::AnchorReference() const {
    engine::Rect p = ParentRect(*this);
    // The reference lies between the anchors at the pivot's fraction: anchors 0.2 and 0.6 with
    // pivot 0.5 give 0.4, which is -80 in a parent spanning -400 to 400.
    Vector2 anchor = anchorMin + Mul(anchorMax - anchorMin, pivot);
    return p.Position() + Mul(p.Size(), anchor);
}

Vector2 RectLayout::AnchoredPosition() const {
    Vector3 local = GetTransform().LocalPosition();
    return Vector2(local.x, local.y) - AnchorReference();
}

void RectLayout::SetAnchoredPosition(Vector2 p) {
    Vector3 local = GetTransform().LocalPosition();
    Vector2 at = p + AnchorReference();
    // Depth is kept; SetAnchoredPosition3D is the setter that changes it.
    GetTransform().SetLocalPosition({at.x, at.y, local.z});
}

Vector3 RectLayout::AnchoredPosition3D() const {
    Vector2 a = AnchoredPosition();
    return {a.x, a.y, GetTransform().LocalPosition().z};
}

void RectLayout::SetAnchoredPosition3D(Vector3 p) {
    Vector2 at = Vector2(p.x, p.y) + AnchorReference();
    GetTransform().SetLocalPosition({at.x, at.y, p.z});
}

Vector2 RectLayout::OffsetMin() const {
    // With anchored position 10, size delta 100 and pivot 0.5, the offsets are -40 here and 60 in
    // OffsetMax.
    return AnchoredPosition() - Mul(sizeDelta, pivot);
}

Vector2 RectLayout::OffsetMax() const {
    return AnchoredPosition() + Mul(sizeDelta, Vector2(1, 1) - pivot);
}

void RectLayout::SetOffsetMin(Vector2 v) {
    // The shift must be read before sizeDelta changes, because OffsetMin depends on it. Moving the
    // lower offset from -40 to -20 at pivot 0.5 shrinks a delta of 100 to 80 and moves the
    // position from 10 to 20, so the upper offset stays 60.
    Vector2 shift = v - OffsetMin();
    Vector2 anchored = AnchoredPosition() + Mul(shift, Vector2(1, 1) - pivot);
    sizeDelta = sizeDelta - shift;
    SetAnchoredPosition(anchored);
}

void RectLayout::SetOffsetMax(Vector2 v) {
    Vector2 shift = v - OffsetMax();
    // Here the position moves by the pivot's share: raising 60 to 80 gives delta 120 and position
    // 20, leaving the lower offset at -40.
    Vector2 anchored = AnchoredPosition() + Mul(shift, pivot);
    sizeDelta = sizeDelta + shift;
    SetAnchoredPosition(anchored);
}

std::array<Vector3, 4> RectLayout::GetWorldCorners() const {
    engine::Rect r = GetRect();
    const engine::Transform& t = GetTransform();
    return {t.TransformPoint({r.XMin(), r.YMin(), 0}), t.TransformPoint({r.XMin(), r.YMax(), 0}),
            t.TransformPoint({r.XMax(), r.YMax(), 0}), t.TransformPoint({r.XMax(), r.YMin(), 0})};
}

engine::Rect RectLayout::ScreenRect() const {
    auto c = GetWorldCorners();
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    // Rotation can put any corner at an extreme, so all four are compared.
    for (const Vector3& p : c) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return engine::Rect::MinMaxRect(x0, y0, x1, y1);
}

const render::Camera* Canvas::EventCamera() const {
    return renderMode == RenderMode::ScreenSpaceOverlay ? nullptr : worldCamera;
}

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectLayout& rect,
                                                              Vector2 screen,
                                                              const render::Camera* camera,
                                                              Vector3& world) {
    const engine::Transform& t = rect.GetTransform();
    Vector3 normal = t.Forward();
    Vector3 origin{screen.x, screen.y, 0};
    Vector3 direction = Vector3::Forward();
    if (camera) {
        render::Ray ray = camera->ScreenPointToRay({screen.x, screen.y, 0});
        origin = ray.origin;
        direction = ray.direction;
    }
    float facing = Vector3::Dot(direction, normal);
    // A ray nearly parallel to the plane has no usable meeting point, and the division below would
    // blow up.
    if (std::fabs(facing) < 1e-6f) return false;
    // Distance along the ray: from z 0 straight forward to a plane at z 10 it is 10 / 1 = 10.
    float distance = Vector3::Dot(t.Position() - origin, normal) / facing;
    // A negative distance is refused only with a camera; overlay rays start at z 0, and a canvas
    // plane may lie on either side.
    if (!std::isfinite(distance) || (camera && distance < 0)) return false;
    world = origin + direction * distance;
    return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectLayout& rect, Vector2 point,
                                                        const render::Camera* camera) {
    Vector3 world;
    if (!ScreenPointToWorldPointInRectangle(rect, point, camera, world)) return false;
    // Back in local space the rectangle is axis-aligned again, so rotation and scale need no
    // special handling.
    Vector3 local = rect.GetTransform().InverseTransformPoint(world);
    return rect.GetRect().Contains({local.x, local.y});
}

}  // namespace ui

// Scrolling: content moved by drags within the viewport, and the normalised position.
#include "ui/scroll_rect.h"

#include <algorithm>

#include "engine/scene_object.h"
#include "engine/time.h"
#include "engine/transform.h"

namespace ui {
namespace {

// Where the content's minimum may lie on one axis, and the normalised position for a minimum.
struct Axis {
    // Lengths and positions in screen units along one axis. With a view of 50..150 and content 300
    // long, Lo() is 50 + 100 - 300 = -150 and Hi() is 50.
    float view_min, view_size, content_size;
    // Strictly greater, so content that fits exactly does not scroll and the divisor in
    // Normalized() is never zero.
    bool Scrolls() const { return content_size > view_size; }
    float Lo() const { return view_min + view_size - content_size; }  // far end shown
    float Hi() const { return view_min; }                             // near end shown
    float Normalized(float content_min) const {
        return Scrolls() ? (view_min - content_min) / (content_size - view_size) : 0.0f;
    }
};

}  // namespace

const RectLayout* ScrollRect::View() const {
    // Without a viewport the scroll rect's own rectangle serves; the result is null when that does
    // not exist either, so callers test it.
    if (const RectLayout* v = viewport.Get()) return v;
    return GetComponent<RectLayout>().Get();
}

engine::Vector2 ScrollRect::NormalizedPosition() const {
    const RectLayout* c = content.Get();
    const RectLayout* v = View();
    if (!c || !v) return {};
    engine::Rect cr = c->ScreenRect(), vr = v->ScreenRect();
    Axis x{vr.XMin(), vr.width, cr.width}, y{vr.YMin(), vr.height, cr.height};
    return {x.Normalized(cr.XMin()), y.Normalized(cr.YMin())};
}

void ScrollRect::SetNormalizedPosition(engine::Vector2 p) {
    const RectLayout* c = content.Get();
    const RectLayout* v = View();
    if (!c || !v) return;
    engine::Rect cr = c->ScreenRect(), vr = v->ScreenRect();
    Axis x{vr.XMin(), vr.width, cr.width}, y{vr.YMin(), vr.height, cr.height};
    engine::Vector2 delta;
    // Inverse of Axis::Normalized: view minimum 50, sizes 100 and 300 and p.x = 0.5 give a target
    // minimum of -50. An axis that does not scroll keeps a zero delta. The range of p is not
    // checked here; clamped movement limits it in MoveContent.
    if (x.Scrolls()) delta.x = (x.view_min - p.x * (x.content_size - x.view_size)) - cr.XMin();
    if (y.Scrolls()) delta.y = (y.view_min - p.y * (y.content_size - y.view_size)) - cr.YMin();
    MoveContent(delta);
}

void ScrollRect::MoveContent(engine::Vector2 delta) {
    RectLayout* c = content.Get();
    const RectLayout* v = View();
    if (!c || !v) return;
    engine::Rect cr = c->ScreenRect(), vr = v->ScreenRect();
    engine::Vector2 from{cr.XMin(), cr.YMin()}, to = from + delta;
    if (movementType == MovementType::Clamped) {
        Axis x{vr.XMin(), vr.width, cr.width}, y{vr.YMin(), vr.height, cr.height};
        // std::clamp needs Lo() <= Hi(), which holds only when the axis scrolls; otherwise the
        // content stays where it is.
        to.x = x.Scrolls() ? std::clamp(to.x, x.Lo(), x.Hi()) : from.x;
        to.y = y.Scrolls() ? std::clamp(to.y, y.Lo(), y.Hi()) : from.y;
    }
    engine::Vector2 moved = to - from;
    // A move that clamping cancels completely changes nothing and raises no event.
    if (moved.x == 0 && moved.y == 0) return;
    engine::Transform& t = c->GetTransform();
    t.SetPosition(t.Position() + engine::Vector3(moved.x, moved.y, 0));
    // Read after the move, so listeners receive the new position.
    onValueChanged.Invoke(NormalizedPosition());
}

void ScrollRect::OnBeginDrag(PointerEventData&) {
    // A drag that begins while inactive leaves dragging_ false, and the OnDrag calls that follow
    // are ignored.
    if (!IsActiveAndEnabled()) return;
    dragging_ = true;
    velocity_ = {};
}

void ScrollRect::OnDrag(PointerEventData& data) {
    if (!dragging_ || !IsActiveAndEnabled()) return;
    engine::Vector2 delta{horizontal ? data.delta.x : 0.0f, vertical ? data.delta.y : 0.0f};
    const RectLayout* c = content.Get();
    // The rectangle is measured on both sides of the move so that velocity_ reflects how far the
    // content really went, not how far the pointer did: against a clamped edge it becomes zero.
    engine::Rect before = c ? c->ScreenRect() : engine::Rect{};
    MoveContent(delta);
    engine::Rect after = c ? c->ScreenRect() : engine::Rect{};
    double dt = engine::Time::UnscaledDeltaTime();
    engine::Vector2 moved{after.x - before.x, after.y - before.y};
    // A frame with zero elapsed time yields zero velocity instead of a division by zero; 40 units
    // in 0.02 s give 2000 per second.
    velocity_ = dt > 0 ? moved * float(1.0 / dt) : engine::Vector2{};
}

void ScrollRect::OnEndDrag(PointerEventData&) {
    dragging_ = false;
}

}  // namespace ui

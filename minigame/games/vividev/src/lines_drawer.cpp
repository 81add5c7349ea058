// LinesDrawer: pointer-driven drawing, blocking by obstacles with the red line, and the commit
// that hands the line to physics and starts the host game.
#include "vividev/lines_drawer.h"

#include <engine/log.h>
#include <engine/scene.h>
#include <engine/scene_object.h>
#include <input/input.h>
#include <luabridge/ref_hot_util.h>
#include <physics2d/collider2d.h>
#include <physics2d/physics2d.h>

#include <cmath>
#include <exception>

namespace Drell::ViviDev {

using engine::Vector2;
using engine::Vector3;

namespace {

Vector3 To3(Vector2 p) {
    return {p.x, p.y, 0};
}

// Runs a host call; a host that is absent raises, which is logged once per drawer and ignored.
template <class F>
void HostCall(const char* what, bool& logged, F&& call) {
    // Catching here lets EndDraw finish the commit when the host call fails. Only exceptions
    // derived from std::exception are caught. Each call site passes its own flag, so a failure of
    // one call does not silence the warning of the other.
    try {
        call();
    } catch (const std::exception& e) {
        if (!logged) engine::Log::Warning(std::string(what) + " skipped: " + e.what());
        logged = true;
    }
}

}  // namespace

void LinesDrawer::OnEnabled() {
    committed_ = false;
}

void LinesDrawer::Start() {
    // A negative index means there is no layer to apply; the later SetLayer calls test for it.
    cantDrawOverLayerIndex = engine::Layers::NameToLayer(kLineLayerName);
}

void LinesDrawer::Update() {
    const input::Pointer pointer = input::Input::PrimaryPointer();
    // The order matters: a press creates the line and Draw handles it in the same frame, and on
    // release the last pointer position is drawn before EndDraw closes the line.
    if (pointer.pressedThisFrame && !committed_) BeginDraw();
    if (currentLine) Draw();
    if (pointer.releasedThisFrame) EndDraw();
}

Vector2 LinesDrawer::GetCurPos() const {
    const Vector2 screen = input::Input::PrimaryPointer().position;
    const Vector3 world = cam.Checked().ScreenToWorldPoint({screen.x, screen.y, 0});
    return {world.x, world.y};
}

engine::Handle<Line> LinesDrawer::MakeLine() {
    engine::ObjectHandle copy = engine::Instantiate(linePrefab, OwnerHandle());
    auto line = copy->GetComponent<Line>();
    if (!line) {
        // The copy is destroyed so that a failed attempt leaves no stray object; callers must
        // handle the empty handle.
        engine::Destroy(copy);
        engine::Log::Error("LinesDrawer: the line template carries no Line");
        return {};
    }
    // Kinematic until EndDraw switches it, so the stroke does not fall while it is being drawn.
    line->UsePhysics(false);
    line->SetLineWidth(DRAW_LINE_WIDTH);
    return line;
}

void LinesDrawer::BeginDraw() {
    if (!linePrefab) {
        engine::Log::Error("LinesDrawer: no line template");
        return;
    }
    currentLine = MakeLine();
    if (!currentLine) return;
    currentLine->SetLineColor(lineColor);
    currentLine->SetPointsMinDistance(linePointsMinDistance);
    const Vector2 p = GetCurPos();
    currentLine->Begin(p);
    // Kept because Begin does not put the point into the renderer, so Draw has no last rendered
    // point to test from at first.
    _startPos = To3(p);
    isHit = false;
    isCanGameStart = false;
}

bool LinesDrawer::Blocked(Vector2 from, Vector2 to) {
    const Vector2 d = to - from;
    const float len = d.Magnitude();
    // From (0,0) to (3,4), len is 5 and dir is (0.6, 0.8). A zero-length move keeps a zero
    // direction instead of dividing by zero.
    const Vector2 dir = len > 0 ? d * (1 / len) : Vector2{};
    // All hits are examined, since the first may be a drawn line or an inactive object with a real
    // obstacle behind it.
    for (const engine::RaycastHit2D& hit :
         engine::Physics2D::RaycastAll(from, dir, len, kBlockingMask)) {
        const engine::SceneObject& o = hit.collider->Owner();
        if (o.ActiveInHierarchy() && o.Name() != kLineCloneName) return true;
    }
    return false;
}

void LinesDrawer::Draw() {
    const Vector2 p = GetCurPos();
    if (isHit) {
        // While blocked, the test starts from the point where the stroke stopped, not from the
        // previous pointer position. The stroke resumes only when a straight segment from there to
        // the pointer is clear, so it cannot jump over an obstacle.
        if (Blocked({_hitStartPos.x, _hitStartPos.y}, p)) {
            if (_hitRedLine) {
                render::LineRenderer& r = *_hitRedLine->lineRenderer;
                r.SetPositionCount(2);
                r.SetPosition(1, To3(p));
            }
            return;
        }
        // Once the way is clear the red line goes, and control falls through to add p in this same
        // frame.
        if (_hitRedLine) engine::Destroy(_hitRedLine->OwnerHandle());
        _hitRedLine = {};
        isHit = false;
    } else {
        Line& line = *currentLine;
        const Vector3 from =
            line.lineRenderer->PositionCount() > 0 ? To3(line.GetLastPoint()) : _startPos;
        if (Blocked({from.x, from.y}, p)) {
            // Set before the red line is made, so drawing stays blocked even if MakeLine returns
            // nothing.
            isHit = true;
            _hitStartPos = from;
            _hitRedLine = MakeLine();
            if (_hitRedLine) {
                _hitRedLine->Owner().SetName(kRedLineName);
                render::LineRenderer& r = *_hitRedLine->lineRenderer;
                r.startColor = r.endColor = engine::Color{1, 0, 0, 1};
                // Only the start is placed now; the second end follows the pointer from the next
                // blocked frame on.
                r.SetPositionCount(1);
                r.SetPosition(0, _hitStartPos);
                if (cantDrawOverLayerIndex >= 0)
                    _hitRedLine->Owner().SetLayer(cantDrawOverLayerIndex);
            }
            return;
        }
    }
    // The limit is checked against the length measured before this point, so the last accepted
    // point may carry the line past it.
    if (drawLineLength < limitLineLength) currentLine->AddPoint(p);
    // Measured even when no point was added, so a length left from an earlier line is replaced by
    // that of the current one.
    drawLineLength = currentLine->CalcLen();
}

void LinesDrawer::EndDraw() {
    // Done before the check for a current line, so a release always clears the red line and the
    // blocked state.
    if (_hitRedLine) engine::Destroy(_hitRedLine->OwnerHandle());
    _hitRedLine = {};
    isHit = false;
    if (!currentLine) return;
    Line& line = *currentLine;
    // Too short to get a collider: the line is dropped without setting committed_, and the next
    // press can start another.
    if (line.lineRenderer->PositionCount() <= 3) {
        engine::Destroy(line.OwnerHandle());
        currentLine = {};
        return;
    }
    HostCall("StartViviDevGame", start_logged_, [] { RefHot::RefHotUtil::StartViviDevGame(); });
    // Must precede End, which sizes the collider from this width: 0.085 puts the outline 0.0425 to
    // each side of the points.
    line.SetLineWidth(REAL_LINE_WIDTH);
    if (engine::SceneObject* parent = Owner().ParentPtr())
        for (auto& marker : parent->GetComponentsInChildren<LineDrawCollider>(true))
            marker->Owner().SetActive(false);
    HostCall("FireEvent", event_logged_, [] { RefHot::RefHotUtil::FireEvent(kStartEvent); });
    line.End(GetCurPos());
    if (cantDrawOverLayerIndex >= 0) line.Owner().SetLayer(cantDrawOverLayerIndex);
    // Comes after End so that the body already has its collider when it turns dynamic.
    line.UsePhysics(true);
    // Only the handle is dropped; the line object stays in the scene, and Update stops calling
    // Draw for it.
    currentLine = {};
    committed_ = true;
}

}  // namespace Drell::ViviDev

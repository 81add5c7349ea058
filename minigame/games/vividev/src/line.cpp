// Line: points, length, width, colour and the polygon collider built around the points.
#include "vividev/line.h"

#include <engine/log.h>
#include <engine/scene_object.h>
#include <physics2d/collider2d.h>
#include <physics2d/physics2d.h>

#include <cmath>
#include <deque>

namespace Drell::ViviDev {

using engine::Vector2;
using engine::Vector3;

namespace {

// Formats with %g, which keeps up to six significant digits and drops trailing zeros: 0.125 gives
// "0.125" and 2 gives "2". The longest such text fits easily in the 32 bytes.
std::string FloatText(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

std::string VectorText(Vector2 v) {
    return "(" + FloatText(v.x) + ", " + FloatText(v.y) + ")";
}

}  // namespace

void Line::OnCreated() {
    if (!lineRenderer) lineRenderer = GetComponent<render::LineRenderer>();
    if (!rigidBody) rigidBody = GetComponent<engine::Rigidbody2D>();
}

// Only touchPosList receives the start point. The renderer's positions stay as they were until
// AddPoint copies the whole list, so code that needs the start before then must keep it itself, as
// LinesDrawer does in _startPos.
void Line::Begin(Vector2 startPos) {
    touchPosList.clear();
    touchPosList.push_back({startPos.x, startPos.y, 0});
}

void Line::AddPoint(Vector2 p) {
    render::LineRenderer& r = lineRenderer.Checked();
    // The count is tested first because GetLastPoint returns (0, 0) for an empty renderer, which
    // would wrongly reject a first point close to the world origin.
    if (r.PositionCount() > 0 && (GetLastPoint() - p).Magnitude() < pointsMinDistance) return;
    touchPosList.push_back({p.x, p.y, 0});
    // The renderer holds exactly the drawn points (one copy, its storage reused).
    r.positions.assign(touchPosList.begin(), touchPosList.end());
}

void Line::End(Vector2 /*endPos*/) {
    // Uses the same threshold as LinesDrawer::EndDraw, which discards lines of 3 points or fewer
    // before calling this.
    if (touchPosList.size() > 3) CreateColliderLine(touchPosList);
}

void Line::CreateColliderLine(const std::vector<Vector3>& points) {
    engine::SceneObject& owner = lineRenderer.Checked().Owner();
    // A collider already on the object is reused and its path replaced as a whole, so repeated
    // calls do not pile up colliders.
    auto collider = owner.GetComponent<engine::PolygonCollider2D>();
    if (!collider) collider = owner.AddComponent<engine::PolygonCollider2D>();
    collider->points = GetColliderPath(points);
    collider->MarkChanged();
}

std::vector<Vector2> Line::GetColliderPath(const std::vector<Vector3>& points) {
    // The width is read at call time, so SetLineWidth has to run before End for the collider to
    // match the final stroke.
    colliderWidth = lineRenderer ? lineRenderer->startWidth : colliderWidth;
    const float half = colliderWidth / 2;
    pointList2.clear();
    for (const Vector3& p : points) pointList2.push_back({p.x, p.y});
    std::deque<Vector2> outline;
    const size_t n = pointList2.size();
    // Each point is offset along the normal of the segment leaving it, giving 2n vertices for n >=
    // 2 points and none for fewer. With (0,0), (1,0) and width 0.2, d is (-1,0), the normal is
    // (0,1), and the outline reads (1,-0.1), (0,-0.1), (0,0.1), (1,0.1).
    for (size_t i = 1; i < n; ++i) {
        Vector2 a = pointList2[i - 1], b = pointList2[i];
        Vector2 d = a - b;
        Vector2 normal{};
        const float len = d.Magnitude();
        // Coinciding points leave the normal at zero, which avoids a division by zero; both
        // offsets then equal a.
        if (len > 0.00001f) normal = Vector2{d.y, -d.x} * (1 / len);
        outline.push_front(a - normal * half);
        outline.push_back(a + normal * half);
        // The last point never serves as a, so its pair is added here with the last segment's
        // normal.
        if (i == n - 1) {
            outline.push_front(b - normal * half);
            outline.push_back(b + normal * half);
        }
    }
    return {outline.begin(), outline.end()};
}

Vector2 Line::GetLastPoint() const {
    const render::LineRenderer& r = lineRenderer.Checked();
    if (r.PositionCount() == 0) return {};
    Vector3 p = r.positions.back();
    return {p.x, p.y};
}

float Line::CalcLen() const {
    const render::LineRenderer& r = lineRenderer.Checked();
    const int n = r.PositionCount();
    if (n < 2) return 0;
    float len = 0;
    // Points at x = 0, 0.2 and 0.5 measure 0.2, and two points measure 0.
    for (int i = 0; i + 2 < n; ++i)
        len += (r.positions[size_t(i + 1)] - r.positions[size_t(i)]).Magnitude();
    return len;
}

void Line::UsePhysics(bool on) {
    rigidBody.Checked().bodyType =
        on ? engine::RigidbodyType2D::Dynamic : engine::RigidbodyType2D::Kinematic;
}

void Line::SetLineColor(const engine::Gradient& gradient) {
    render::LineRenderer& r = lineRenderer.Checked();
    // Only the gradient's two ends are used; colours between them do not reach the renderer.
    r.startColor = gradient.Evaluate(0);
    r.endColor = gradient.Evaluate(1);
}

void Line::SetLineWidth(float w) {
    render::LineRenderer& r = lineRenderer.Checked();
    // Both ends get the same width, which lets GetColliderPath take startWidth for the whole line.
    r.startWidth = w;
    r.endWidth = w;
}

bool Line::CircleCast(Vector2 pos, float width, Vector2 orgin, float distance, int layer) {
    engine::Log::Info("pos" + VectorText(pos));
    engine::Log::Info("width" + FloatText(width));
    engine::Log::Info("orgin" + VectorText(orgin));
    engine::Log::Info("distance" + FloatText(distance));
    engine::Log::Info("layer" + std::to_string(layer));
    engine::RaycastHit2D hit = engine::Physics2D::CircleCast(pos, width, orgin);
    if (hit) {
        const engine::Collider2D& c = *hit.collider;
        engine::Log::Info("hit" + c.Name() + " (" + c.TypeName() + ")");
        return true;
    }
    engine::Log::Info("falsefalsefalsefalsefalsefalse");
    return false;
}

}  // namespace Drell::ViviDev

// Line: a drawn polyline grown point by point, measured, and turned into a polygon collider of
// the line's width around its points.
#pragma once

#include <string>
#include <vector>

#include <engine/component.h>
#include <engine/gradient.h>
#include <engine/handle.h>
#include <engine/math.h>
#include <physics2d/rigidbody2d.h>
#include <render/renderer.h>

namespace Drell::ViviDev {

class Line : public engine::Component {
public:
    engine::Handle<render::LineRenderer> lineRenderer;
    engine::Handle<engine::Rigidbody2D> rigidBody;
    float pointsMinDistance = 0.1f;
    float pointsMaxDistance = 0.3f;  // not read
    float circleColliderRadius = 0;  // not read
    std::vector<engine::Vector3> touchPosList;
    float colliderWidth = 0;
    std::vector<engine::Vector2> pointList2;

    // Empties the drawn points and adds the start point.
    void Begin(engine::Vector2 startPos);
    // Appends p unless it lies nearer than pointsMinDistance to the last rendered point.
    void AddPoint(engine::Vector2 p);
    // With more than 3 points, builds the polygon collider around them.
    void End(engine::Vector2 endPos);
    // The renderer object's polygon collider (added when missing) gets the outline as its path.
    void CreateColliderLine(const std::vector<engine::Vector3>& points);
    // Outline of width colliderWidth (the renderer's start width) around the points: back along
    // one side, forward along the other.
    std::vector<engine::Vector2> GetColliderPath(const std::vector<engine::Vector3>& points);
    engine::Vector2 GetLastPoint() const;
    // Length of the rendered points without the last segment; 0 under 2 points.
    float CalcLen() const;
    // Off: the body is kinematic.
    void UsePhysics(bool on);
    void SetLineColor(const engine::Gradient& gradient);
    void SetPointsMinDistance(float d) { pointsMinDistance = d; }
    void SetLineWidth(float w);

    // Logs its arguments, casts a circle of radius width from pos towards orgin (unlimited
    // distance, default layers; distance and layer are only logged), logs the hit and says
    // whether there was one.
    static bool CircleCast(engine::Vector2 pos, float width, engine::Vector2 orgin, float distance,
                           int layer);

protected:
    void OnCreated() override;
};

}  // namespace Drell::ViviDev

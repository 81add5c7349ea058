// Radii across spaces and point tests on collider shapes.
#include "geometry.h"

#include <engine/scene_object.h>

#include <algorithm>
#include <cmath>

namespace CasualGame::DrellBoltrun {

float RadiusIn(const engine::CircleCollider2D& circle, float unit) {
    return RadiusIn(circle, circle.GetTransform().WorldScale(), unit);
}

// The larger of the x and y scales counts, ignoring sign, so a mirrored object keeps a positive
// radius. With radius 0.5, scale (2, -3) and unit 2, the world radius is 1.5 and the result 0.75.
// A unit of zero or less gives the world radius itself.
float RadiusIn(const engine::CircleCollider2D& circle, engine::Vector3 s, float unit) {
    float world = circle.radius * std::max(std::fabs(s.x), std::fabs(s.y));
    return unit > 0 ? world / unit : world;
}

bool ContainsPoint(const engine::Collider2D& collider, engine::Vector2 world) {
    // In local space the object's rotation and scale drop out, so the shapes' unscaled sizes can
    // be compared directly.
    engine::Vector3 l = collider.GetTransform().InverseTransformPoint({world.x, world.y, 0});
    engine::Vector2 p{l.x - collider.offset.x, l.y - collider.offset.y};
    if (auto* box = dynamic_cast<const engine::BoxCollider2D*>(&collider))
        return std::fabs(p.x) <= box->size.x / 2 && std::fabs(p.y) <= box->size.y / 2;
    if (auto* circle = dynamic_cast<const engine::CircleCollider2D*>(&collider))
        return p.x * p.x + p.y * p.y <= circle->radius * circle->radius;
    if (auto* polygon = dynamic_cast<const engine::PolygonCollider2D*>(&collider)) {
        const auto& pts = polygon->points;
        bool inside = false;
        // Even-odd rule: each edge crossed to the right of the point flips inside. The height test
        // comes first and rules out level edges, so the division never meets zero. An empty
        // outline never enters the loop.
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            if ((pts[i].y > p.y) != (pts[j].y > p.y) &&
                p.x < (pts[j].x - pts[i].x) * (p.y - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x)
                inside = !inside;
        }
        return inside;
    }
    return collider.OverlapPoint(world);
}

}  // namespace CasualGame::DrellBoltrun

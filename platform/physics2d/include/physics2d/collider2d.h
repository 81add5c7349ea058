// 2D colliders: box, circle, capsule, edge and polygon. A collider joins the body found on its
// object or nearest ancestor; without one it is static. Sizes are in the object's local units
// and follow its scale; sizes of 0 or below are clamped to a small positive size with a warning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <engine/component.h>
#include <engine/handle.h>
#include <engine/math.h>

namespace engine {

class Rigidbody2D;

// Surface of a collider: friction (0 = ice) and bounciness (0 = none, 1 = full).
struct PhysicsMaterial2D {
    float friction = 0.4f;
    float bounciness = 0;
};

class Collider2D : public Component {
public:
    bool isTrigger = false;
    Vector2 offset{};
    PhysicsMaterial2D sharedMaterial;
    float density = 1;

    // The body this collider belongs to, none for a static collider.
    Handle<Rigidbody2D> AttachedRigidbody() const;
    // Whether the world point lies inside (at the last step's placement).
    bool OverlapPoint(Vector2 point) const;
    // World-space bounds at the last step.
    Vector2 BoundsMin() const;
    Vector2 BoundsMax() const;
    // Called after changing fields from code, so that the next step rebuilds the shape.
    void MarkChanged();
    // Number of convex pieces in the world (0 before the first step or for an empty collider).
    size_t ShapeCount() const { return fixtures_.size(); }

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override;

private:
    friend struct Physics2DAccess;
    uint64_t version_ = 1;
    uint64_t built_version_ = 0;
    uint64_t built_stamp_ = 0;
    int built_layer_ = -1;
    bool seen_trigger_ = false;   // isTrigger as the last sync saw it
    void* built_body_ = nullptr;  // the b2Body the fixtures sit on
    // The body the collider joins, as last looked up: valid while the world's bodies and the
    // placements up the collider's chain (parent changes included) are unchanged.
    Handle<Rigidbody2D> body_for_;
    uint64_t body_for_version_ = 0, body_for_stamp_ = 0;
    std::vector<void*> fixtures_;  // b2Fixture pieces
    bool owns_static_body_ = false;
    size_t list_index_ = SIZE_MAX;  // place in the world's collider list
    // AttachedRigidbody as last found, valid like body_for_ while the object is active.
    mutable Handle<Rigidbody2D> attached_;
    mutable uint64_t attached_version_ = 0, attached_stamp_ = 0;
};

class BoxCollider2D : public Collider2D {
public:
    Vector2 size{1, 1};
    float edgeRadius = 0;
};

class CircleCollider2D : public Collider2D {
public:
    float radius = 0.5f;
};

enum class CapsuleDirection2D { Vertical, Horizontal };

class CapsuleCollider2D : public Collider2D {
public:
    Vector2 size{0.5f, 1};
    CapsuleDirection2D direction = CapsuleDirection2D::Vertical;
};

// A line of connected segments (open), e.g. ground.
class EdgeCollider2D : public Collider2D {
public:
    std::vector<Vector2> points{{-0.5f, 0}, {0.5f, 0}};
};

// An outline of up to 4,096 points, convex or not; repeated and collinear points are dropped
// and concave outlines are split into convex pieces. An outline of under 3 distinct points,
// or one that crosses itself, logs an error and gives an empty collider.
class PolygonCollider2D : public Collider2D {
public:
    std::vector<Vector2> points{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
};

}  // namespace engine

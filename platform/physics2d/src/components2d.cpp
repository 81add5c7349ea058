// The 2D components' own operations, and their registration with the type registry.
#include <cmath>

#include <engine/log.h>
#include <engine/scene_object.h>
#include <engine/type_registry.h>

#include "physics2d/physics2d.h"
#include "world2d.h"

namespace engine {
namespace {
// Gives the 2D body, collider and joint components their behaviour between steps. Body setters
// turn away non-finite input, then store velocities or add up forces and impulses for the next
// step to use. Switching a component on or off enters it in the world or takes it out through
// Physics2DAccess. Collider queries read the fixtures already built, while the search for the
// attached body keeps its last answer and checks it against a version and a transform stamp. The
// registration at the end makes the editable fields known by name.
bool Finite(Vector2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}
// Returns void so that callers can log and leave in one `return Refuse(...)` statement, before
// they touch any state.
void Refuse(const Component& c, const char* what) {
    Log::Error(std::string(what) + " on '" + c.Name() + "' is not finite; refused");
}
}  // namespace

void Rigidbody2D::SetVelocity(Vector2 v) {
    if (!Finite(v)) return Refuse(*this, "Rigidbody2D velocity");
    velocity_ = v;
    // Shared by the linear and angular setters: it records that code set a velocity since the last
    // step, even if the value is the same as before.
    velocity_set_ = true;
}

void Rigidbody2D::SetAngularVelocity(float degrees_per_second) {
    if (!std::isfinite(degrees_per_second)) return Refuse(*this, "Rigidbody2D angular velocity");
    angular_velocity_ = degrees_per_second;
    velocity_set_ = true;
}

Vector2 Rigidbody2D::Position() const {
    // Reads the transform rather than the library body, so a move made by code shows at once,
    // before the next step.
    Vector3 p = Owner().GetTransform().Position();
    return {p.x, p.y};
}

void Rigidbody2D::AddForce(Vector2 force, ForceMode2D mode) {
    if (!Finite(force)) return Refuse(*this, "Rigidbody2D force");
    // A mass of 0 or below, NaN or infinity counts as 1, which keeps m positive and finite.
    float m = mass > 0 && std::isfinite(mass) ? mass : 1.0f;
    switch (mode) {
        // Calls add up until the step: two forces of (5, 0) leave (10, 0) pending.
        case ForceMode2D::Force:
            pending_force_ = pending_force_ + force;
            break;
        // Scaled by the mass as it is now, so that dividing by mass later gives the acceleration
        // back: (0, 10) on a mass of 2 adds a force of (0, 20).
        case ForceMode2D::Acceleration:
            pending_force_ = pending_force_ + force * m;
            break;
        case ForceMode2D::Impulse:
            pending_impulse_ = pending_impulse_ + force;
            break;
        // Kept as momentum: a change of (3, 0) on a mass of 2 adds (6, 0) to the pending impulse.
        case ForceMode2D::VelocityChange:
            pending_impulse_ = pending_impulse_ + force * m;
            break;
    }
}

void Rigidbody2D::AddTorque(float torque) {
    if (!std::isfinite(torque)) return Refuse(*this, "Rigidbody2D torque");
    pending_torque_ += torque;
}

bool Rigidbody2D::IsAwake() const {
    b2Body* b = Physics2DAccess::BodyOf(*this);
    // A component without a library body counts as not awake.
    return b && b->IsAwake();
}

void Rigidbody2D::OnEnabled() {
    Physics2DAccess::AddBody(*this);
}
void Rigidbody2D::OnDisabled() {
    Physics2DAccess::RemoveBody(*this);
}
void Rigidbody2D::OnDestroyed() {
    Physics2DAccess::RemoveBody(*this);
}

// Answers from the remembered handle while that is valid; otherwise walks from the own object
// towards the root.
Handle<Rigidbody2D> Collider2D::AttachedRigidbody() const {
    // On an active object every enabled body up the chain is in the world, so the answer holds
    // while the world's bodies and the chain's placements (parent changes too) stay the same.
    const bool active = Owner().ActiveInHierarchy();
    const uint64_t version = World2D().bodies_version;
    // On an inactive object the 0 is only a filler: the remembered answer is neither used nor
    // replaced, and each call walks the chain.
    const uint64_t stamp = active ? Owner().GetTransform().HierarchyChangeStamp() : 0;
    // A raw generation of 0 is accepted as a remembered "no body". A handle that once named a body
    // must still resolve, otherwise the search runs again.
    if (active && attached_version_ == version && attached_stamp_ == stamp &&
        (attached_.RawGeneration() == 0 || attached_))
        return attached_;
    Handle<Rigidbody2D> found;
    // The walk stops at the first enabled body, so one on the own object wins over one on an
    // ancestor.
    for (const SceneObject* o = &Owner(); o && !found; o = o->ParentPtr())
        if (Rigidbody2D* body = EnabledBodyOn(*o, false)) found = Handle<Rigidbody2D>(body);
    // A body not in the world yet (its switch-on still to come) is not remembered.
    if (active && (!found || Physics2DAccess::InWorld(*found))) {
        attached_ = found;
        // The version and stamp were read before the walk, so a change in between would make the
        // next call search again.
        attached_version_ = version;
        attached_stamp_ = stamp;
    }
    return found;
}

void Collider2D::MarkChanged() {
    Physics2DAccess::MarkColliderChanged(*this);
}

bool Collider2D::OverlapPoint(Vector2 point) const {
    b2Vec2 p = ToB2(point);
    // The fixtures are the collider's convex pieces, so one that holds the point is enough; with
    // no fixtures the answer is false.
    for (void* f : fixtures_)
        if (static_cast<b2Fixture*>(f)->TestPoint(p)) return true;
    return false;
}

Vector2 Collider2D::BoundsMin() const {
    // Starts at infinity so that the first piece replaces it. Pieces with lower x of -1 and 2 give
    // -1.
    Vector2 out{INFINITY, INFINITY};
    for (void* f : fixtures_) {
        // Box2D may enlarge this box, so the bounds can reach beyond the exact shape.
        b2AABB box = static_cast<b2Fixture*>(f)->GetAABB(0);
        out = {std::min(out.x, FromPhysics(box.lowerBound.x)),
               std::min(out.y, FromPhysics(box.lowerBound.y))};
    }
    // Without fixtures the infinite start values would be left over, so a zero vector is returned
    // instead.
    return fixtures_.empty() ? Vector2{} : out;
}

Vector2 Collider2D::BoundsMax() const {
    // Mirrors BoundsMin: negative infinity lets the first piece's upper corner win.
    Vector2 out{-INFINITY, -INFINITY};
    for (void* f : fixtures_) {
        b2AABB box = static_cast<b2Fixture*>(f)->GetAABB(0);
        out = {std::max(out.x, FromPhysics(box.upperBound.x)),
               std::max(out.y, FromPhysics(box.upperBound.y))};
    }
    return fixtures_.empty() ? Vector2{} : out;
}

void Collider2D::OnEnabled() {
    Physics2DAccess::AddCollider(*this);
}
void Collider2D::OnDisabled() {
    Physics2DAccess::RemoveCollider(*this);
}
void Collider2D::OnDestroyed() {
    Physics2DAccess::RemoveCollider(*this);
}

void Joint2D::OnEnabled() {
    Physics2DAccess::AddJoint(*this);
}
void Joint2D::OnDisabled() {
    Physics2DAccess::RemoveJoint(*this);
}
void Joint2D::OnDestroyed() {
    Physics2DAccess::RemoveJoint(*this);
}

void RegisterPhysics2DTypes() {
    // Registered ahead of Collider2D, whose sharedMaterial field has this type.
    TypeRegistry::RegisterRecord<PhysicsMaterial2D>("PhysicsMaterial2D")
        .Field("friction", &PhysicsMaterial2D::friction)
        .Field("bounciness", &PhysicsMaterial2D::bounciness);
    // Only the public settings are listed; run-time state such as velocity_ and the pending forces
    // stays out of the registry.
    TypeRegistry::Register<Rigidbody2D>("Rigidbody2D")
        .Field("bodyType", &Rigidbody2D::bodyType)
        .Field("mass", &Rigidbody2D::mass)
        .Field("gravityScale", &Rigidbody2D::gravityScale)
        .Field("drag", &Rigidbody2D::drag)
        .Field("angularDrag", &Rigidbody2D::angularDrag)
        .Field("freezePositionX", &Rigidbody2D::freezePositionX)
        .Field("freezePositionY", &Rigidbody2D::freezePositionY)
        .Field("freezeRotation", &Rigidbody2D::freezeRotation)
        .Field("simulated", &Rigidbody2D::simulated);
    TypeRegistry::Register<Collider2D>("Collider2D")
        .Field("isTrigger", &Collider2D::isTrigger)
        .Field("offset", &Collider2D::offset)
        .Field("sharedMaterial", &Collider2D::sharedMaterial)
        .Field("density", &Collider2D::density);
    // The second template argument names the base type, so shared fields such as offset are listed
    // once, under Collider2D.
    TypeRegistry::Register<BoxCollider2D, Collider2D>("BoxCollider2D")
        .Field("size", &BoxCollider2D::size)
        .Field("edgeRadius", &BoxCollider2D::edgeRadius);
    TypeRegistry::Register<CircleCollider2D, Collider2D>("CircleCollider2D")
        .Field("radius", &CircleCollider2D::radius);
    TypeRegistry::Register<CapsuleCollider2D, Collider2D>("CapsuleCollider2D")
        .Field("size", &CapsuleCollider2D::size)
        .Field("direction", &CapsuleCollider2D::direction);
    TypeRegistry::Register<EdgeCollider2D, Collider2D>("EdgeCollider2D")
        .Field("points", &EdgeCollider2D::points);
    TypeRegistry::Register<PolygonCollider2D, Collider2D>("PolygonCollider2D")
        .Field("points", &PolygonCollider2D::points);
    TypeRegistry::Register<Joint2D>("Joint2D")
        .Field("connectedBody", &Joint2D::connectedBody)
        .Field("breakForce", &Joint2D::breakForce);
    TypeRegistry::Register<HingeJoint2D, Joint2D>("HingeJoint2D")
        .Field("anchor", &HingeJoint2D::anchor)
        .Field("connectedAnchor", &HingeJoint2D::connectedAnchor)
        .Field("autoConfigureConnectedAnchor", &HingeJoint2D::autoConfigureConnectedAnchor);
}

}  // namespace engine

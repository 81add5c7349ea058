// The 3D components' own operations, and their registration with the type registry.
#include <cmath>

#include <engine/log.h>
#include <engine/scene_object.h>
#include <engine/type_registry.h>

#include "physics3d/physics.h"
#include "world3d.h"

namespace engine {
namespace {
// Records what callers ask of the 3D components, without touching library bodies here. Rigidbody
// setters check that a vector is finite, then store a velocity or add to pending sums. The enable,
// disable and destroy hooks pass bodies, colliders and joints to Physics3DAccess, which adds them
// to or removes them from the shared world. Changes to colliders and newly made bodies are
// signalled through counters and a flag, and the last function makes the public fields known to
// the type registry.
bool Finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
// Returns void so that a setter can log and leave in one return statement; the stored state stays
// as it was before the refused call.
void Refuse(const Component& c, const char* what) {
    Log::Error(std::string(what) + " on '" + c.Name() + "' is not finite; refused");
}
}  // namespace

void Rigidbody::SetVelocity(Vector3 v) {
    if (!Finite(v)) return Refuse(*this, "Rigidbody velocity");
    velocity_ = v;
    // One flag serves both linear and angular velocity, so setting either marks the pair as set
    // from code.
    velocity_set_ = true;
}

void Rigidbody::SetAngularVelocity(Vector3 v) {
    if (!Finite(v)) return Refuse(*this, "Rigidbody angular velocity");
    angular_velocity_ = v;
    velocity_set_ = true;
}

void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
    if (!Finite(force)) return Refuse(*this, "Rigidbody force");
    // A zero, negative or non-finite mass counts as 1, which keeps the two modes that multiply by
    // mass usable.
    float m = mass > 0 && std::isfinite(mass) ? mass : 1.0f;
    switch (mode) {
        case ForceMode::Force:
            pending_force_ += force;
            break;
        case ForceMode::Acceleration:
            // Multiplying by mass cancels the later division by it: with mass 2, an acceleration
            // of 3 is stored as a force of 6. Calls add up, so several forces can be given before
            // a step.
            pending_force_ += force * m;
            break;
        case ForceMode::Impulse:
            pending_impulse_ += force;
            break;
        case ForceMode::VelocityChange:
            // Same conversion for impulses: a velocity change of 3 at mass 2 is stored as an
            // impulse of 6.
            pending_impulse_ += force * m;
            break;
    }
}

void Rigidbody::AddTorque(Vector3 torque) {
    if (!Finite(torque)) return Refuse(*this, "Rigidbody torque");
    pending_torque_ += torque;
}

void Rigidbody::OnEnabled() {
    Physics3DAccess::AddBody(*this);
}
void Rigidbody::OnDisabled() {
    Physics3DAccess::RemoveBody(*this);
}
void Rigidbody::OnDestroyed() {
    Physics3DAccess::RemoveBody(*this);
}

// Runs as part of constructing a Rigidbody, through its made_note_ member; the copy constructor
// delegates here too. Assignment does not, because it makes no new body.
Rigidbody::MadeNote::MadeNote() {
    ++World3D().targets_epoch;
}

// Climbs from the collider's own object towards the root and takes the first enabled body.
// Disabled bodies are passed over, so a collider below one can attach to an enabled body higher
// up. An empty handle means there is none and the collider is static.
Handle<Rigidbody> Collider::AttachedRigidbody() const {
    for (const SceneObject* o = &Owner(); o; o = o->ParentPtr())
        if (auto body = FirstBody(*o, [](const Rigidbody& b) { return b.Enabled(); })) return body;
    return {};
}

// The version marks this collider as changed, while the world's flag says that some collider has
// changed; both must be raised together.
void Collider::MarkChanged() {
    ++version_;
    World3D().changed = true;
}

void Collider::OnEnabled() {
    Physics3DAccess::AddCollider(*this);
}
void Collider::OnDisabled() {
    Physics3DAccess::RemoveCollider(*this);
}
void Collider::OnDestroyed() {
    Physics3DAccess::RemoveCollider(*this);
}

void Joint::OnEnabled() {
    Physics3DAccess::AddJoint(*this);
}
void Joint::OnDisabled() {
    Physics3DAccess::RemoveJoint(*this);
}
void Joint::OnDestroyed() {
    Physics3DAccess::RemoveJoint(*this);
}

// Bases are registered before the types that name them, and the derived types list only their own
// fields. A new public field needs a line here to be known to the registry.
void RegisterPhysics3DTypes() {
    TypeRegistry::RegisterRecord<PhysicMaterial>("PhysicMaterial")
        .Field("dynamicFriction", &PhysicMaterial::dynamicFriction)
        .Field("staticFriction", &PhysicMaterial::staticFriction)
        .Field("bounciness", &PhysicMaterial::bounciness)
        .Field("frictionCombine", &PhysicMaterial::frictionCombine)
        .Field("bounceCombine", &PhysicMaterial::bounceCombine);
    TypeRegistry::Register<Rigidbody>("Rigidbody")
        .Field("mass", &Rigidbody::mass)
        .Field("drag", &Rigidbody::drag)
        .Field("angularDrag", &Rigidbody::angularDrag)
        .Field("useGravity", &Rigidbody::useGravity)
        .Field("isKinematic", &Rigidbody::isKinematic)
        .Field("freezePositionX", &Rigidbody::freezePositionX)
        .Field("freezePositionY", &Rigidbody::freezePositionY)
        .Field("freezePositionZ", &Rigidbody::freezePositionZ)
        .Field("freezeRotationX", &Rigidbody::freezeRotationX)
        .Field("freezeRotationY", &Rigidbody::freezeRotationY)
        .Field("freezeRotationZ", &Rigidbody::freezeRotationZ);
    TypeRegistry::Register<Collider>("Collider")
        .Field("isTrigger", &Collider::isTrigger)
        .Field("sharedMaterial", &Collider::sharedMaterial);
    TypeRegistry::Register<BoxCollider, Collider>("BoxCollider")
        .Field("center", &BoxCollider::center)
        .Field("size", &BoxCollider::size);
    TypeRegistry::Register<SphereCollider, Collider>("SphereCollider")
        .Field("center", &SphereCollider::center)
        .Field("radius", &SphereCollider::radius);
    TypeRegistry::Register<CapsuleCollider, Collider>("CapsuleCollider")
        .Field("center", &CapsuleCollider::center)
        .Field("radius", &CapsuleCollider::radius)
        .Field("height", &CapsuleCollider::height)
        .Field("direction", &CapsuleCollider::direction);
    TypeRegistry::Register<MeshCollider, Collider>("MeshCollider")
        .Field("vertices", &MeshCollider::vertices)
        .Field("triangles", &MeshCollider::triangles);
    TypeRegistry::Register<Joint>("Joint")
        .Field("connectedBody", &Joint::connectedBody)
        .Field("anchor", &Joint::anchor)
        .Field("breakForce", &Joint::breakForce);
    TypeRegistry::Register<HingeJoint, Joint>("HingeJoint").Field("axis", &HingeJoint::axis);
    TypeRegistry::Register<FixedJoint, Joint>("FixedJoint");
}

}  // namespace engine

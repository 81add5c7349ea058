// 2D and 3D physics for scripts: colliders, bodies, contact points and 2D queries. Component
// fields the engine registered (isTrigger, radius, mass, ...) are properties already.
#include "physics3d/physics.h"
#include "engine/component.h"
#include "export_groups.h"
#include "physics2d/collider2d.h"
#include "physics2d/collision2d.h"
#include "physics2d/physics2d.h"
#include "physics2d/rigidbody2d.h"
#include "physics3d/collider.h"
#include "physics3d/rigidbody.h"

namespace Lua {

// Binds the 3D colliders and body, then their 2D counterparts, the contact and hit records, and
// the static 2D queries. Each collider base is bound before the shapes that name it in Base, an
// order to keep when adding shapes. Component, the base of the colliders and bodies, is not bound
// here. Links to other objects are resolved with Get() on each read, so scripts receive the object
// itself and not the engine's reference wrapper.
void RegisterPhysicsExports(BindingRegistry& registry) {
    using namespace engine;
    registry.Class<Collider>("Engine.Collider")
        .Base<Component>()
        .Property("attachedRigidbody",
                  [](const Collider& c) { return c.AttachedRigidbody().Get(); });
    // The shape classes add no members here; they take attachedRigidbody from the Collider binding
    // through Base.
    registry.Class<BoxCollider>("Engine.BoxCollider").Base<Collider>();
    registry.Class<SphereCollider>("Engine.SphereCollider").Base<Collider>();
    registry.Class<CapsuleCollider>("Engine.CapsuleCollider").Base<Collider>();
    // Assigning velocity or angularVelocity goes through the body's setter, not straight to a
    // stored field. The AddForce lambda takes the force alone, so scripts have one form of the
    // call.
    registry.Class<Rigidbody>("Engine.Rigidbody")
        .Base<Component>()
        .Property("velocity", &Rigidbody::Velocity, &Rigidbody::SetVelocity)
        .Property("angularVelocity", &Rigidbody::AngularVelocity, &Rigidbody::SetAngularVelocity)
        .Method("AddForce", [](Rigidbody& b, Vector3 f) { b.AddForce(f); })
        .Method<&Rigidbody::AddTorque>("AddTorque");

    // This OverlapPoint is called on one collider; the static of the same name on Physics2D takes
    // a layer mask and returns a collider.
    registry.Class<Collider2D>("Engine.Collider2D")
        .Base<Component>()
        .Property("attachedRigidbody",
                  [](const Collider2D& c) { return c.AttachedRigidbody().Get(); })
        .Method<&Collider2D::OverlapPoint>("OverlapPoint");
    registry.Class<BoxCollider2D>("Engine.BoxCollider2D").Base<Collider2D>();
    registry.Class<CircleCollider2D>("Engine.CircleCollider2D").Base<Collider2D>();
    registry.Class<CapsuleCollider2D>("Engine.CapsuleCollider2D").Base<Collider2D>();
    registry.Class<EdgeCollider2D>("Engine.EdgeCollider2D").Base<Collider2D>();
    // position and isKinematic have getters only, while both velocities can also be assigned.
    registry.Class<Rigidbody2D>("Engine.Rigidbody2D")
        .Base<Component>()
        .Property("velocity", &Rigidbody2D::Velocity, &Rigidbody2D::SetVelocity)
        .Property("angularVelocity", &Rigidbody2D::AngularVelocity,
                  &Rigidbody2D::SetAngularVelocity)
        .Property("position", &Rigidbody2D::Position)
        .Property("isKinematic", &Rigidbody2D::IsKinematic)
        .Method("AddForce", [](Rigidbody2D& b, Vector2 f) { b.AddForce(f); })
        .Method<&Rigidbody2D::AddTorque>("AddTorque")
        .Method<&Rigidbody2D::IsAwake>("IsAwake");
    registry.Class<ContactPoint2D>("Engine.ContactPoint2D")
        .Field("point", &ContactPoint2D::point)
        .Field("normal", &ContactPoint2D::normal)
        .Field("separation", &ContactPoint2D::separation)
        .Field("normalImpulse", &ContactPoint2D::normalImpulse);
    // collider and rigidbody are references that need Get(), so they are properties; the plain hit
    // values are bound as fields.
    registry.Class<RaycastHit2D>("Engine.RaycastHit2D")
        .Property("collider", [](const RaycastHit2D& h) { return h.collider.Get(); })
        .Property("rigidbody", [](const RaycastHit2D& h) { return h.rigidbody.Get(); })
        .Field("point", &RaycastHit2D::point)
        .Field("normal", &RaycastHit2D::normal)
        .Field("distance", &RaycastHit2D::distance)
        .Field("fraction", &RaycastHit2D::fraction);
    // gravity is bound as a static method despite its property-like name, so scripts call it with
    // parentheses and change the value through SetGravity.
    registry.Class<Physics2D>("Engine.Physics2D")
        .StaticMethod("Raycast",
                      [](Vector2 origin, Vector2 dir, std::optional<float> distance,
                         std::optional<int> mask) {
                          // Without a distance the ray has no length limit. An explicit mask of 0
                          // is passed on as 0 and does not fall back to the default layers.
                          return Physics2D::Raycast(origin, dir, distance.value_or(INFINITY),
                                                    mask.value_or(kDefaultRaycastLayers2D));
                      })
        .StaticMethod(
            "OverlapPoint",
            [](Vector2 p, std::optional<int> mask) {
                // Uses the same default mask as Raycast, so both queries consider the same layers
                // when a script gives none.
                return Physics2D::OverlapPoint(p, mask.value_or(kDefaultRaycastLayers2D)).Get();
            })
        .StaticMethod("Simulate", &Physics2D::Simulate)
        .StaticMethod("gravity", &Physics2D::Gravity)
        .StaticMethod("SetGravity", &Physics2D::SetGravity);
}

}  // namespace Lua

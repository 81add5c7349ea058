// Private state of the 3D world: the Bullet world, settings, registered components, the pairs
// touching after the last step; and the access path into the components' private fields.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <engine/collision_filter.h>
#include <engine/contact_pairs.h>
#include <engine/handle.h>
#include <engine/receivers.h>
#include <engine/scene_object.h>

#include "physics3d/collider.h"
#include "physics3d/collision.h"
#include "physics3d/joint.h"
#include "physics3d/rigidbody.h"

static_assert(sizeof(btScalar) == sizeof(float), "Bullet must be the single-precision build");

namespace engine {

struct Physics3DSettings {
    static constexpr int kMaxSubSteps = 1;  // one library step per engine fixed step
    static constexpr float kMinSize = 0.001f;
    static constexpr float kMaxQueryDistance = 1e6f;
    static constexpr Vector3 kDefaultGravity{0, -9.81f, 0};
};

// What a collision object stands for: its body and its colliders by compound child index, or
// the one collider of a static or trigger object. A body whose only collider sits at its origin
// uses that collider's shape itself (`direct`), which the library collides much faster.
struct ObjectLink3D {
    Rigidbody* body = nullptr;
    Collider* single = nullptr;
    std::vector<Collider*> children;
    bool direct = false;
    Collider* direct_child = nullptr;  // children.front() when direct, kept beside the flags
    Collider* ColliderAt(int index) const {
        if (single) return single;
        if (direct) return direct_child;
        return index >= 0 && index < static_cast<int>(children.size()) ? children[index] : nullptr;
    }
};

struct Pair3D {
    Handle<Collider> a, b;
    bool trigger = false;
    std::vector<btVector3> points;   // world points, on the library's second object
    std::vector<btVector3> normals;  // from b towards a
    std::vector<float> impulses;     // applied at each point, along its normal
};

// How the shared contact bookkeeping sees the 3D world.
struct Contacts3D {
    using Pair = Pair3D;
    using TriggerReceiver = engine::TriggerReceiver;
    using CollisionReceiver = engine::CollisionReceiver;
    static void Reset(Pair3D& p) {
        p.a = {};
        p.b = {};
        p.trigger = false;
        p.points.clear();
        p.normals.clear();
        p.impulses.clear();
    }
    static void Merge(Pair3D& into, Pair3D& from);
    // self_body: the receiving side's body when the caller has looked it up, null otherwise.
    static Collision MakeRecord(const Pair3D& pair, bool for_a, bool with_contacts,
                                const Handle<Rigidbody>* self_body);
    static constexpr void (TriggerReceiver::*kTriggerCalls[3])(Collider&) = {
        &TriggerReceiver::OnTriggerEnter, &TriggerReceiver::OnTriggerStay,
        &TriggerReceiver::OnTriggerExit};
    static constexpr void (CollisionReceiver::*kCollisionCalls[3])(const Collision&) = {
        &CollisionReceiver::OnCollisionEnter, &CollisionReceiver::OnCollisionStay,
        &CollisionReceiver::OnCollisionExit};
    static constexpr uint32_t kTriggerCallBits[3] = {kCallTriggerEnter, kCallTriggerStay,
                                                     kCallTriggerExit};
    static constexpr uint32_t kCollisionCallBits[3] = {kCallCollisionEnter, kCallCollisionStay,
                                                       kCallCollisionExit};
};

class OverlapFilter3D : public btOverlapFilterCallback {
public:
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
};

struct World3DState {
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    OverlapFilter3D filter;
    std::unique_ptr<btRigidBody> ground;  // anchor of joints to the world
    int hook_id = 0;
    Vector3 gravity = Physics3DSettings::kDefaultGravity;
    bool auto_simulation = true;
    bool queries_hit_triggers = true;
    bool reuse_collision_callbacks = false;
    CollisionFilter rules;
    bool rules_open = true;  // no layer pair and no collider pair ignored (RulesChanged)
    std::vector<Handle<Rigidbody>> bodies;
    std::vector<Handle<Collider>> colliders;
    std::vector<Handle<Joint>> joints;
    ContactPairs<Contacts3D> touching;
    // Owners of what the library objects point at.
    std::map<const btCollisionObject*, std::unique_ptr<ObjectLink3D>> links;
    std::map<const Collider*, std::unique_ptr<btCollisionShape>> shapes;
    std::map<const Collider*, std::unique_ptr<btTriangleMesh>> meshes;
    std::map<const Collider*, std::unique_ptr<btCollisionObject>> objects;
    std::map<const Rigidbody*, std::unique_ptr<btCompoundShape>> compounds;
    bool stepping = false;
    // Set when a body was built or its object's depth changed (see Physics3DAccess::OrderBodies).
    bool depths_changed = false;
    // What queries need to know to skip a sync: something registered, removed or marked
    // changed, the last transform stamp taken, and whether a step moved the bodies since
    // (their bounds are stale then).
    bool changed = true;
    uint64_t synced_stamp = 0;
    bool bodies_moved = false;
    // Grows whenever a body joins, leaves or gets its library body; kept across resets.
    uint64_t body_epoch = 1;
    // Grows whenever the objects a collider's calls go to may change (a body or collider joins
    // or leaves, a body is made); kept across resets.
    uint64_t targets_epoch = 1;
    // Numbers each compound build (a body's and its colliders' `build serial`); kept across
    // resets, so no collider matches a body of an earlier world.
    uint64_t build_serial = 1;
};

World3DState& World3D();
btDiscreteDynamicsWorld& EnsureWorld3D();

struct Physics3DAccess {
    static void AddBody(Rigidbody& b);
    static void RemoveBody(Rigidbody& b);
    static void AddCollider(Collider& c);
    static void RemoveCollider(Collider& c);
    static void AddJoint(Joint& j);
    static void RemoveJoint(Joint& j);
    // before_step: the library's step updates the bodies' bounds itself.
    static void Sync(bool before_step);
    // Sync for a query: nothing to do while no placement, registration or shape changed.
    static void SyncForQuery();
    static Rigidbody* BodyFor(Collider& c);
    static void Step(float dt);
    static void Refilter(btCollisionObject* o);
    static void RefilterAll();
    static void RulesChanged();
    static btRigidBody* BodyOf(const Rigidbody& b) { return static_cast<btRigidBody*>(b.body_); }
    static btCollisionObject* ObjectOf(const Collider& c);
    static void SyncBody(Rigidbody& rb);
    // Puts the bodies in order of their objects' depth, keeping the order among equals: the
    // write-back then places a parent before the bodies below it, whatever the join order.
    static void OrderBodies();
    static void BuildCompound(Rigidbody& rb);
    static void SyncCollider(Collider& c);
    static void DropColliderObject(Collider& c);
    static void SyncJoint(Joint& j);
    static void CheckJoint(Joint& j, float dt);
    static void FindPairs(ContactPairs<Contacts3D>& out);
    // The ContactCallBits taken by a receiver on the objects the collider's calls go to; kept on
    // the collider while no receiver is made and its targets stay the same.
    static uint32_t ContactCalls(Collider& c);
    // Whether some receiver on either side takes the pair's call of the phase (else
    // delivering it would reach nobody).
    static bool Receives(const Pair3D& pair, ContactPhase phase);
    static btCollisionShape* MakeShape(Collider& c, const btTransform& to_frame,
                                       btTransform* local);
};

inline btVector3 ToBt(Vector3 v) {
    return {v.x, v.y, v.z};
}
inline Vector3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(Quaternion q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quaternion FromBt(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}
inline ObjectLink3D* LinkOf(const btCollisionObject* o) {
    return static_cast<ObjectLink3D*>(o->getUserPointer());
}

// The object's first live Rigidbody for which pred holds (FindComponent<Rigidbody>, with the
// type check kept per component type instead of a cast per component).
template <class P>
Handle<Rigidbody> FirstBody(const SceneObject& o, P&& pred) {
    Rigidbody* found = nullptr;
    o.AnyComponent([&](Component& c) {
        if (!detail::Implements<Rigidbody>(c)) return false;
        auto& b = static_cast<Rigidbody&>(c);
        if (!pred(b)) return false;
        found = &b;
        return true;
    });
    return found ? Handle<Rigidbody>(found) : Handle<Rigidbody>();
}

}  // namespace engine

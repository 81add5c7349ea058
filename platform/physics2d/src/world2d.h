// Private state of the 2D world: the Box2D world, settings, registered components, the pairs
// touching after the last step; and the access path into the components' private fields.
#pragma once

#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <engine/collision_filter.h>
#include <engine/contact_pairs.h>
#include <engine/handle.h>
#include <engine/receivers.h>

#include "physics2d/collider2d.h"
#include "physics2d/collision2d.h"
#include "physics2d/hinge_joint2d.h"
#include "physics2d/physics2d.h"
#include "physics2d/rigidbody2d.h"

namespace engine {

// Settings of the 2D world, in one place.
struct Physics2DSettings {
    static constexpr int kVelocityIterations = 8;
    static constexpr int kPositionIterations = 3;
    static constexpr size_t kMaxOutlinePoints = 4096;
    static constexpr float kMaxQueryDistance = 1e6f;
    static constexpr Vector2 kDefaultGravity{0, -9.81f};
};

class World2DFilter : public b2ContactFilter {
public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
};

class Touching2D;

// One touching pair, lower collider id first. Its contact points are read from the library
// contacts in `parts` only when a record asks for them (most pairs have no receiver), or at the
// latest before anything can change or free those contacts.
struct Pair2D {
    struct Part {
        b2Contact* contact = nullptr;
        bool flip = false;  // a is the contact's fixture B
    };
    Handle<Collider2D> a, b;
    bool trigger = false;
    mutable std::vector<Part> parts;     // not read yet, in touch order
    mutable std::vector<b2Vec2> points;  // world, physics units
    mutable b2Vec2 normal{0, 0};         // from a towards b
    mutable std::vector<float> impulses;
};

// How the shared contact bookkeeping sees the 2D world.
struct Contacts2D {
    using Pair = Pair2D;
    using TriggerReceiver = TriggerReceiver2D;
    using CollisionReceiver = CollisionReceiver2D;
    static void Reset(Pair2D& p) {
        p.a = {};
        p.b = {};
        p.trigger = false;
        p.parts.clear();
        p.points.clear();
        p.normal = {0, 0};
        p.impulses.clear();
    }
    // self_body: the receiving side's body when the caller knows it (null: looked up).
    static Collision2D MakeRecord(const Pair2D& pair, bool for_a, bool with_contacts,
                                  const Handle<Rigidbody2D>* self_body);
    static constexpr void (TriggerReceiver2D::*kTriggerCalls[3])(Collider2D&) = {
        &TriggerReceiver2D::OnTriggerEnter2D, &TriggerReceiver2D::OnTriggerStay2D,
        &TriggerReceiver2D::OnTriggerExit2D};
    static constexpr void (CollisionReceiver2D::*kCollisionCalls[3])(const Collision2D&) = {
        &CollisionReceiver2D::OnCollisionEnter2D, &CollisionReceiver2D::OnCollisionStay2D,
        &CollisionReceiver2D::OnCollisionExit2D};
    static constexpr uint32_t kTriggerCallBits[3] = {kCallTriggerEnter2D, kCallTriggerStay2D,
                                                     kCallTriggerExit2D};
    static constexpr uint32_t kCollisionCallBits[3] = {kCallCollisionEnter2D, kCallCollisionStay2D,
                                                       kCallCollisionExit2D};
};

struct World2DState {
    std::unique_ptr<b2World> world;
    World2DFilter filter;
    b2Body* ground = nullptr;  // anchor of joints to the world
    int hook_id = 0;
    Vector2 gravity = Physics2DSettings::kDefaultGravity;
    bool auto_simulation = true;
    bool queries_hit_triggers = true;
    float units_per_meter = 1;
    CollisionFilter rules;
    std::vector<Handle<Rigidbody2D>> bodies;
    std::vector<Handle<Collider2D>> colliders;
    std::vector<Handle<Joint2D>> joints;
    // The touching pairs, from the library's contact events (held by the step delivering its
    // calls too, so a reset from a call leaves it whole until the step returns).
    std::shared_ptr<Touching2D> touching;
    // Each body with its position before the step and whether the library had it awake then.
    struct PreStep {
        Handle<Rigidbody2D> body;
        b2Vec2 position;
        bool awake = false;
    };
    std::vector<PreStep> pre_step;
    // Grows whenever a body joins or leaves the world or gets its library body: what colliders
    // remembered about their bodies is then out of date.
    uint64_t bodies_version = 1;
    // Set when a body was built or its object's depth changed: the body list may need ordering
    // again (see Physics2DAccess::OrderBodies).
    bool depths_changed = false;
    // Removed entries of the lists (empty handles, keeping the others' order) until compacted.
    size_t removed_bodies = 0, removed_colliders = 0, removed_joints = 0;
    // Grows whenever a collider joins, leaves or is marked changed.
    uint64_t colliders_version = 1;
    // Grows when a sync finds a collider's isTrigger set differently by code (which decides the
    // kind of calls its touching pairs get).
    uint64_t trigger_flips = 0;
    // Grows when transforms were placed since the last look (see Physics2DAccess::Placements).
    uint64_t placements = 1;
    uint64_t placements_probe = 0;  // the transform counter's value read at the last look
    // What the colliders were last brought up to date against: with the same counters again
    // every collider is as built, but for its object's layer.
    struct CollidersSeen {
        uint64_t bodies = 0, colliders = 0, placements = 0;
        bool operator==(const CollidersSeen&) const = default;
    } colliders_seen;
    // The body list and the placements at the last body walk: with both the same again no
    // body's placement needs a look.
    uint64_t bodies_seen_version = 0, bodies_seen_placements = 0;
    // The counters at the end of the last sync, and the bodies it left out of the library world
    // (`simulated` off): with the same counters and none left out, the library world places
    // every shape as the scene does, and a query needs no sync (it reads layers and isTrigger
    // itself, and a body switched off since is told by its flag).
    CollidersSeen queries_seen;
    size_t unsimulated_bodies = 0;
    // Colliders built on a body that gave no fixtures (the body's fixture list cannot find them).
    std::vector<Handle<Collider2D>> empty_on_bodies;
    // Working lists of the queries, kept between calls.
    struct RayEntry {
        Collider2D* collider;
        b2Vec2 point, normal;
        float fraction;
    };
    struct QueryLists {
        std::vector<Collider2D*> colliders;
        std::vector<RayEntry> ray;
        std::vector<RaycastHit2D> results;      // of the single-hit queries
        std::vector<Handle<Collider2D>> found;  // of a circle cast of zero length
    } query_lists;
    std::vector<const Pair2D*> unread;  // pairs of the step being delivered with parts not read
    bool stepping = false;
};

World2DState& World2D();
// Creates the Box2D world (and the fixed-step hook) on first use in an engine run.
b2World& EnsureWorld2D();

struct Physics2DAccess {
    static void AddBody(Rigidbody2D& body);
    static void RemoveBody(Rigidbody2D& body);
    static void AddCollider(Collider2D& collider);
    static void RemoveCollider(Collider2D& collider);
    static void AddJoint(Joint2D& joint);
    static void RemoveJoint(Joint2D& joint);
    // Brings the world up to date with the scene (bodies, shapes, joints, filters) without
    // stepping; queries call it too.
    static void Sync();
    static void Step(float dt);
    static void SyncBody(Rigidbody2D& rb, b2World& world, bool placements_unchanged = false);
    static Rigidbody2D* BodyFor(Collider2D& c, uint64_t hierarchy_stamp);
    static void SyncCollider(Collider2D& c, b2World& world);
    // Refilters the collider's fixtures when its object's layer changed since they were built,
    // and notes a changed isTrigger.
    static void Refilter(Collider2D& c);
    static void SyncJoint(Joint2D& j, b2World& world);
    // A count of our own that grows when any transform was placed (or reparented) since the
    // last call: the engine's change counter moved past our own previous read of it.
    static uint64_t Placements();
    // The counters colliders are synced against, as they are now.
    static World2DState::CollidersSeen CollidersNow();
    // Whether the library world still shows the scene as the last sync left it, for queries.
    static bool QueriesCurrent();
    // Drops the removed entries of the lists, renumbering the rest.
    static void CompactLists();
    // Puts the bodies in order of their objects' depth, keeping the order among equals: every
    // body then comes after the bodies above it, and the write-back places a parent before the
    // bodies below it (their world poses are then the library's, whatever the join order).
    // Depths change only with placements (a new parent is one), which the sync's body walk
    // follows.
    static void OrderBodies();
    static void MarkColliderChanged(Collider2D& c);
    template <class T>
    static void Enlist(std::vector<Handle<T>>& list, T& item);
    template <class T>
    static void Delist(std::vector<Handle<T>>& list, T& item, size_t& removed);
    static void ApplyBodyInputs(Rigidbody2D& rb, float dt);
    // Placements read during one write-back pass. Only the pass's own writes change placements
    // meanwhile: a parent's hierarchy stamp read since the last write still holds, and its world
    // rotation and matrices (kept by its transform with that stamp) hold while the stamp does.
    struct ParentsSeen {
        const Transform* parent = nullptr;
        uint64_t stamp = 0;          // its hierarchy stamp
        bool stamp_current = false;  // read since the pass's last write
        bool placement = false;      // rotation and matrices read at that stamp
        Quaternion rotation;
        Matrix4x4 to_world, to_local;
        // The transform's hierarchy stamp: its own, or its parent's when later.
        uint64_t StampOf(const Transform& t) {
            const Transform* p = t.Parent();
            return p ? std::max(t.ChangeStamp(), ParentStamp(p)) : t.ChangeStamp();
        }
        uint64_t ParentStamp(const Transform* p);
        // The placement of the parent last given to ParentStamp.
        void ReadPlacement();
        void Wrote() { stamp_current = false; }
    };
    static void WriteBack(Rigidbody2D& rb, const b2Vec2& pre_position, ParentsSeen& seen);
    // Records that the transform shows the body's current library pose (or not).
    static void ShowPose(Rigidbody2D& rb, const b2Body& b, bool shown);
    static void CheckJoint(Joint2D& j, float dt);
    // Reads a pair's contact points from its library contacts (once).
    static void ReadContacts(const Pair2D& pair);
    // Reads every unread pair; runs before the world changes (sync, removals, reset).
    static void ReadAllContacts();
    static bool InWorld(const Rigidbody2D& body) { return body.list_index_ != SIZE_MAX; }
    static b2Body* BodyOf(const Rigidbody2D& body) { return static_cast<b2Body*>(body.body_); }
    static const std::vector<void*>& Fixtures(const Collider2D& c) { return c.fixtures_; }
    static b2Body* BuiltBody(const Collider2D& c) { return static_cast<b2Body*>(c.built_body_); }
};

inline float ToPhysics(float v) {
    return v / World2D().units_per_meter;
}
inline float FromPhysics(float v) {
    return v * World2D().units_per_meter;
}
inline b2Vec2 ToB2(Vector2 v) {
    return {ToPhysics(v.x), ToPhysics(v.y)};
}
inline Vector2 FromB2(b2Vec2 v) {
    return {FromPhysics(v.x), FromPhysics(v.y)};
}
inline Collider2D* ColliderOf(b2Fixture* f) {
    return reinterpret_cast<Collider2D*>(f->GetUserData().pointer);
}
// The component a library body was made for; null for the ground and colliders' own static
// bodies.
inline Rigidbody2D* RigidbodyOf(b2Body* b) {
    return reinterpret_cast<Rigidbody2D*>(b->GetUserData().pointer);
}

// The first live, enabled Rigidbody2D among the object's components (with `built`: one the
// library already holds a body for); null when there is none.
Rigidbody2D* EnabledBodyOn(const SceneObject& object, bool built);

// Outline clean-up and convex decomposition (polygon_split.cpp). Returns convex pieces of at
// most b2_maxPolygonVertices points each, counter-clockwise; empty with *error set on failure.
std::vector<std::vector<Vector2>> SplitOutline(const std::vector<Vector2>& outline,
                                               std::string* error);

}  // namespace engine

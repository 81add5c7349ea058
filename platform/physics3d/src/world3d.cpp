// The 3D world step: transforms pushed into Bullet, shapes and joints built, the step, poses
// written back, and the contact calls of the step delivered after it.
#include "world3d.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <engine/engine.h>
#include <engine/log.h>
#include <engine/receivers.h>
#include <engine/scene_object.h>

#include "physics3d/collision.h"
#include "physics3d/physics.h"

namespace engine {
namespace {

// Keeps a Bullet world matched to the engine's bodies, colliders and joints and hands the results
// back. Registration only lists a component and marks the shared world state changed; Sync later
// creates or refreshes the library objects, bodies first, then colliders, compounds and joints, as
// each stage looks up what the one before it made. Step runs that sync, passes on velocities and
// forces, simulates, writes poses back, gathers touching pairs and then makes the joint and
// contact calls. Counters and stamps in the state and on the components tell when a cached lookup
// or a built shape is out of date.
void ResetWorld3D() {
    World3DState& w = World3D();
    // Library objects first, then what they point at.
    if (w.world) {
        // Constraints refer to their bodies, so they are freed before them. Walking from the end
        // keeps the indices still to come valid while the array shrinks.
        for (int i = w.world->getNumConstraints() - 1; i >= 0; --i) {
            btTypedConstraint* c = w.world->getConstraint(i);
            w.world->removeConstraint(c);
            delete c;
        }
        // Bodies were made with new and are deleted here; the objects of static colliders and
        // triggers belong to the state's own map and are freed when the state is replaced below.
        btCollisionObjectArray& objects = w.world->getCollisionObjectArray();
        for (int i = objects.size() - 1; i >= 0; --i) {
            btCollisionObject* o = objects[i];
            w.world->removeCollisionObject(o);
            if (btRigidBody* b = btRigidBody::upcast(o)) delete b;  // bodies are ours to free
        }
    }
    // The world holds plain pointers to the dispatcher, broadphase, solver and configuration, so
    // it is destroyed while they still exist.
    w.world.reset();
    // These counters outlive the reset so that old marks on components can't match by chance. With
    // a body epoch of 7 the new state starts at 8, and a lookup cached under 7 is done again; the
    // build serial simply runs on.
    const uint64_t epoch = w.body_epoch, serial = w.build_serial, targets = w.targets_epoch;
    w = World3DState();
    w.body_epoch = epoch + 1;  // colliders may still hold lookups of the old world
    w.targets_epoch = targets + 1;
    w.build_serial = serial;
}

void FixedStepHook(double dt) {
    // With auto_simulation off the hook does nothing, and time advances only when other code calls
    // Step.
    if (World3D().auto_simulation) Physics3DAccess::Step(static_cast<float>(dt));
}

bool Finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Rotation and position only. A Bullet transform carries no scale, so scale is worked into the
// shape sizes in MakeShape instead.
btTransform PoseOf(const Transform& t) {
    return btTransform(ToBt(t.Rotation()), ToBt(t.Position()));
}

// Climbs from the collider's own object and takes the nearest enabled body that already has a
// library body. A disabled body is passed over and the climb goes on above it. A body not yet
// synced isn't found, which is why bodies are synced before colliders.
Rigidbody* FindBodyFor(const Collider& c) {
    for (const SceneObject* o = &c.Owner(); o; o = o->ParentPtr())
        if (auto body = FirstBody(
                *o, [](const Rigidbody& b) { return b.Enabled() && Physics3DAccess::BodyOf(b); }))
            return body.Get();
    return nullptr;
}

// Layers and ignored pairs are per collider, also for the colliders of one body's compound.
bool CollidersCollide(const Collider& a, const Collider& b) {
    const CollisionFilter& rules = World3D().rules;
    return rules.LayersCollide(a.Owner().Layer(), b.Owner().Layer()) &&
           !rules.PairIgnored(a.InstanceId(), b.InstanceId());
}

// Called by the library for each pair of compound children (or a child and a plain shape).
bool ChildShapesCollide(const btCollisionShape* a, const btCollisionShape* b) {
    // Open rules mean no layer pair is blocked and no collider pair is ignored, so the answer is
    // known without reading the shapes.
    if (World3D().rules_open) return true;
    auto* ca = static_cast<const Collider*>(a->getUserPointer());
    auto* cb = static_cast<const Collider*>(b->getUserPointer());
    // MakeShape stores the collider in the shape's user pointer. A shape without one has no layer
    // to test and is let through.
    return !ca || !cb || CollidersCollide(*ca, *cb);
}

float Clamped(float v, const char* what, const Component& c) {
    // Zero, negative, infinite and NaN sizes all fail this test, as a comparison with NaN is
    // false. The check is on the component's own value, before scale is applied.
    if (std::isfinite(v) && v > 0) return v;
    Log::Warning(std::string(what) + " of " + c.TypeName() + " on '" + c.Name() +
                 "' must be above 0; using a tiny size instead");
    return Physics3DSettings::kMinSize;
}

// Precedence when two materials ask for different modes: Maximum beats Multiply, which beats
// Minimum, and the remaining mode, the average, gives way to all three.
int Rank(PhysicMaterialCombine m) {
    switch (m) {
        case PhysicMaterialCombine::Maximum:
            return 3;
        case PhysicMaterialCombine::Multiply:
            return 2;
        case PhysicMaterialCombine::Minimum:
            return 1;
        default:
            return 0;
    }
}

// Stands for the whole object where one material is needed: the single collider of a static object
// or trigger, or the first child of a compound. Null when the object has no link or its body has
// no colliders.
const Collider* AnyCollider(const btCollisionObject* o) {
    const ObjectLink3D* l = LinkOf(o);
    if (!l) return nullptr;
    if (l->single) return l->single;
    return l->children.empty() ? nullptr : l->children.front();
}

// The material of an object's (first) collider, kept on the library object before each step:
// friction and bounciness in its own fields, the combine modes in its user index 2 (-1: no
// collider), so the library's callbacks per contact point read nothing but the two objects.
constexpr int kNoMaterial = -1;
void KeepMaterial(btCollisionObject* o) {
    const Collider* c = AnyCollider(o);
    if (!c) {
        o->setUserIndex2(kNoMaterial);
        return;
    }
    const PhysicMaterial& m = c->sharedMaterial;
    o->setFriction(m.dynamicFriction);
    o->setRestitution(m.bounciness);
    // Friction mode in the low 8 bits, bounce mode above them. Modes 1 and 2 give 1 | 2 << 8 =
    // 513, read back as 513 & 0xff = 1 and 513 >> 8 = 2. The modes must fit in 8 bits and not be
    // negative, or they would mix with each other or with kNoMaterial.
    o->setUserIndex2(static_cast<int>(m.frictionCombine) | static_cast<int>(m.bounceCombine) << 8);
}
PhysicMaterialCombine FrictionCombine(int kept) {
    return static_cast<PhysicMaterialCombine>(kept & 0xff);
}
PhysicMaterialCombine BounceCombine(int kept) {
    return static_cast<PhysicMaterialCombine>(kept >> 8);
}

btScalar CombinedFriction(const btCollisionObject* a, const btCollisionObject* b) {
    const int ma = a->getUserIndex2(), mb = b->getUserIndex2();
    // If either side has no collider there are no modes to rank, so the two values are just
    // multiplied.
    if (ma < 0 || mb < 0) return a->getFriction() * b->getFriction();
    return CombineMaterial(a->getFriction(), FrictionCombine(ma), b->getFriction(),
                           FrictionCombine(mb));
}

btScalar CombinedRestitution(const btCollisionObject* a, const btCollisionObject* b) {
    const int ma = a->getUserIndex2(), mb = b->getUserIndex2();
    if (ma < 0 || mb < 0) return a->getRestitution() * b->getRestitution();
    return CombineMaterial(a->getRestitution(), BounceCombine(ma), b->getRestitution(),
                           BounceCombine(mb));
}

}  // namespace

// The mode of higher rank decides for both sides, so the order of the arguments doesn't matter.
// Minimum with 0.2 against Multiply with 0.5 picks Multiply and gives 0.1; two averages of 0.2 and
// 0.6 give 0.4.
float CombineMaterial(float a, PhysicMaterialCombine ma, float b, PhysicMaterialCombine mb) {
    PhysicMaterialCombine m = Rank(ma) >= Rank(mb) ? ma : mb;
    switch (m) {
        case PhysicMaterialCombine::Maximum:
            return std::max(a, b);
        case PhysicMaterialCombine::Multiply:
            return a * b;
        case PhysicMaterialCombine::Minimum:
            return std::min(a, b);
        default:
            return (a + b) / 2;
    }
}

World3DState& World3D() {
    // Made on first use together with its reset registration, so the reset is registered once. The
    // state is not deleted at exit; a reset empties it in place, and references to it stay valid.
    static World3DState* state = [] {
        Engine::RegisterModuleReset(&ResetWorld3D);
        return new World3DState();
    }();
    return *state;
}

btDiscreteDynamicsWorld& EnsureWorld3D() {
    World3DState& w = World3D();
    // Missing both at the first registration and after a reset, so the next component to register
    // brings the world back.
    if (!w.world) {
        w.config = std::make_unique<btDefaultCollisionConfiguration>();
        w.dispatcher = std::make_unique<btCollisionDispatcher>(w.config.get());
        w.broadphase = std::make_unique<btDbvtBroadphase>();
        w.solver = std::make_unique<btSequentialImpulseConstraintSolver>();
        w.world = std::make_unique<btDiscreteDynamicsWorld>(w.dispatcher.get(), w.broadphase.get(),
                                                            w.solver.get(), w.config.get());
        // The filter lives in the state and is asked about candidate pairs, so layers and ignored
        // pairs are settled before any contact is computed.
        w.world->getPairCache()->setOverlapFilterCallback(&w.filter);
        w.world->setGravity(ToBt(w.gravity));
        // A body of mass 0 that isn't added to the world. It is the fixed second end of joints
        // that have no connected body.
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, nullptr);
        w.ground = std::make_unique<btRigidBody>(info);
        // These callbacks are globals of the library, not settings of one world. They get along
        // with just the two objects or shapes passed in and the shared state.
        gCalculateCombinedFrictionCallback = &CombinedFriction;
        gCalculateCombinedRestitutionCallback = &CombinedRestitution;
        gCompoundChildShapePairCallback = &ChildShapesCollide;
    }
    // Checked apart from the world so that the step hook is added once, however often this is
    // called.
    if (w.hook_id == 0) w.hook_id = Engine::AddHook(FramePoint::FixedStep, &FixedStepHook);
    return *w.world;
}

bool OverlapFilter3D::needBroadphaseCollision(btBroadphaseProxy* pa, btBroadphaseProxy* pb) const {
    // Both directions must agree: one object's mask excluding the other's group is enough to
    // refuse the pair.
    if (!(pa->m_collisionFilterGroup & pb->m_collisionFilterMask) ||
        !(pb->m_collisionFilterGroup & pa->m_collisionFilterMask))
        return false;
    auto* oa = static_cast<const btCollisionObject*>(pa->m_clientObject);
    auto* ob = static_cast<const btCollisionObject*>(pb->m_clientObject);
    // Honours the ignore lists kept on the objects themselves, such as the one that keeps a
    // trigger from pairing with its own body. It comes before the open-rules shortcut because
    // those lists hold whatever the layer rules say.
    if (!oa->checkCollideWithOverride(ob) || !ob->checkCollideWithOverride(oa)) return false;
    if (World3D().rules_open) return true;  // what follows can only say yes then
    const ObjectLink3D *la = LinkOf(oa), *lb = LinkOf(ob);
    if (!la || !lb) return true;
    auto count = [](const ObjectLink3D& l) { return l.single ? size_t{1} : l.children.size(); };
    auto at = [](const ObjectLink3D& l, size_t i) { return l.single ? l.single : l.children[i]; };
    size_t na = count(*la), nb = count(*lb);
    // An object without colliders can't be tested collider by collider, so its body's layer stands
    // in, or layer 0 when it has no body.
    if (na == 0 || nb == 0) {
        auto layer = [](const ObjectLink3D& l) { return l.body ? l.body->Owner().Layer() : 0; };
        return World3D().rules.LayersCollide(layer(*la), layer(*lb));
    }
    // Paired while any two of their colliders may touch; the library asks again per child pair.
    for (size_t i = 0; i < na; ++i)
        for (size_t k = 0; k < nb; ++k)
            if (CollidersCollide(*at(*la, i), *at(*lb, k))) return true;
    return false;
}

// ---- registration ----

void Physics3DAccess::AddBody(Rigidbody& b) {
    // Only lists the body; its library body is made in the next sync. The body epoch rises because
    // colliders below may now find this body instead of another, and the targets epoch because
    // their contact calls may then reach another object.
    EnsureWorld3D();
    World3DState& w = World3D();
    w.bodies.emplace_back(&b);
    w.changed = true;
    ++w.body_epoch;
    ++w.targets_epoch;
}
void Physics3DAccess::AddCollider(Collider& c) {
    // The body epoch stays as it is: a new collider doesn't alter which body other colliders find.
    EnsureWorld3D();
    World3D().colliders.emplace_back(&c);
    World3D().changed = true;
    ++World3D().targets_epoch;
}
void Physics3DAccess::AddJoint(Joint& j) {
    EnsureWorld3D();
    World3D().joints.emplace_back(&j);
    World3D().changed = true;
}

namespace {
// The placements a lookup depends on: up to the body found (the body's own object may move
// freely), or the whole chain when none was found.
uint64_t BodyLookupStamp(const Collider& c, const Rigidbody* rb) {
    return rb ? RelativeChangeStamp(c.Owner(), &rb->Owner())
              : c.Owner().GetTransform().HierarchyChangeStamp();
}
}  // namespace

Rigidbody* Physics3DAccess::BodyFor(Collider& c) {
    const World3DState& w = World3D();
    // The order of the two tests matters. The stamp reads the cached body's owner, and removing a
    // body raises the epoch, so a pointer to a removed body fails the first test and isn't
    // followed.
    if (c.body_cache_epoch_ != w.body_epoch ||
        c.body_cache_stamp_ != BodyLookupStamp(c, c.body_cache_)) {
        c.body_cache_ = FindBodyFor(c);
        c.body_cache_epoch_ = w.body_epoch;
        // Taken again after the search because the stamp covers the chain up to the body just
        // found, which may differ from the chain of the old one.
        c.body_cache_stamp_ = BodyLookupStamp(c, c.body_cache_);
    }
    // Destroyed objects' components are gone from lookups before their bodies leave.
    Rigidbody* rb = c.body_cache_;
    return rb && rb->IsCreated() ? rb : nullptr;
}

btCollisionObject* Physics3DAccess::ObjectOf(const Collider& c) {
    return static_cast<btCollisionObject*>(c.object_);
}

void Physics3DAccess::DropColliderObject(Collider& c) {
    World3DState& w = World3D();
    // The object leaves the world before its link and then the object itself are freed. A collider
    // that is part of a compound has no object of its own, and the call then changes nothing. The
    // shape is left alone.
    if (auto* o = static_cast<btCollisionObject*>(c.object_)) {
        if (w.world) w.world->removeCollisionObject(o);
        w.links.erase(o);
        w.objects.erase(&c);
    }
    c.object_ = nullptr;
}

void Physics3DAccess::RemoveCollider(Collider& c) {
    World3DState& w = World3D();
    w.changed = true;
    ++w.targets_epoch;
    DropColliderObject(c);
    // Off the list first: the compounds rebuilt below must leave this collider out, as its
    // shape is freed here.
    auto& list = w.colliders;
    list.erase(std::remove(list.begin(), list.end(), Handle<Collider>(&c)), list.end());
    if (c.body_)
        for (auto& h : w.bodies)
            if (Rigidbody* rb = h.Get(); rb && rb->body_ == c.body_) rb->shape_dirty_ = true;
    // A body's compound may still hold the shape: rebuild those before freeing it.
    c.built_serial_ = 0;
    // Rebuilding takes the shape out of the body's compound while the shape is still alive.
    // BuildCompound walks the collider list, from which this one is already gone.
    for (auto& h : w.bodies)
        if (Rigidbody* rb = h.Get(); rb && rb->body_ == c.body_ && c.body_) BuildCompound(*rb);
    // The shape goes before its triangle mesh, because a mesh shape reads the triangles from there
    // and keeps no copy.
    w.shapes.erase(&c);
    w.meshes.erase(&c);
    c.shape_ = nullptr;
    c.body_ = nullptr;
    c.child_index_ = -1;
    c.built_version_ = 0;
}

void Physics3DAccess::RemoveJoint(Joint& j) {
    World3DState& w = World3D();
    w.changed = true;
    // The world doesn't own constraints, so this one is taken out and then deleted by hand. A
    // joint that was never built, or has broken, has none.
    if (auto* c = static_cast<btTypedConstraint*>(j.constraint_)) {
        if (w.world) w.world->removeConstraint(c);
        delete c;
    }
    j.constraint_ = nullptr;
    auto& list = w.joints;
    list.erase(std::remove(list.begin(), list.end(), Handle<Joint>(&j)), list.end());
}

void Physics3DAccess::RemoveBody(Rigidbody& rb) {
    World3DState& w = World3D();
    w.changed = true;
    ++w.body_epoch;
    ++w.targets_epoch;
    auto* b = static_cast<btRigidBody*>(rb.body_);
    if (b) {
        // Constraints at either end of this body refer to it and must go first. The joint
        // components stay listed with their built ends cleared, so the next sync can build them
        // again if both ends exist then.
        for (auto& h : w.joints)
            if (Joint* j = h.Get(); j && (j->built_a_ == b || j->built_b_ == b)) {
                if (auto* c = static_cast<btTypedConstraint*>(j->constraint_)) {
                    if (w.world) w.world->removeConstraint(c);
                    delete c;
                }
                j->constraint_ = nullptr;
                j->built_a_ = j->built_b_ = nullptr;
            }
        // Its colliders outlive the body. With no body and a built version of 0 they count as
        // unbuilt, and the next sync makes them static objects or parts of a body further up.
        for (auto& h : w.colliders)
            if (Collider* c = h.Get(); c && c->body_ == b) {
                c->body_ = nullptr;
                c->child_index_ = -1;
                c->built_version_ = 0;
            }
        if (w.world) w.world->removeRigidBody(b);
        w.links.erase(b);
        delete b;
    }
    // Freed after the body is deleted, as the body's collision shape may be this compound or a
    // child of it.
    w.compounds.erase(&rb);
    rb.build_serial_ = 0;
    rb.body_ = nullptr;
    auto& list = w.bodies;
    list.erase(std::remove(list.begin(), list.end(), Handle<Rigidbody>(&rb)), list.end());
}

void Physics3DAccess::Refilter(btCollisionObject* o) {
    World3DState& w = World3D();
    // No broadphase handle means the object isn't in the world and has no pairs to renew. The
    // group and mask are read from the handle below before removal, which takes the handle away.
    if (!o || !w.world || !o->getBroadphaseHandle()) return;
    // Re-inserting the object drops its pairs and lets the filter decide afresh.
    int group = o->getBroadphaseHandle()->m_collisionFilterGroup;
    int mask = o->getBroadphaseHandle()->m_collisionFilterMask;
    if (btRigidBody* b = btRigidBody::upcast(o)) {
        w.world->removeRigidBody(b);
        w.world->addRigidBody(b, group, mask);
    } else {
        w.world->removeCollisionObject(o);
        w.world->addCollisionObject(o, group, mask);
    }
}

void Physics3DAccess::RulesChanged() {
    World3DState& w = World3D();
    // Works out once per rule change what the pair filters would otherwise test per pair. Must be
    // called after the rules change, or the shortcut answers by the old ones. The loops stop at
    // the first blocked layer pair. Pairs that exist already are renewed by RefilterAll, not here.
    w.rules_open = !w.rules.AnyPairIgnored();
    for (int a = 0; a < CollisionFilter::kLayers && w.rules_open; ++a)
        for (int b = 0; b < CollisionFilter::kLayers && w.rules_open; ++b)
            w.rules_open = w.rules.LayersCollide(a, b);
}

void Physics3DAccess::RefilterAll() {
    World3DState& w = World3D();
    if (!w.world) return;
    // Copied first because Refilter removes and adds again, which reorders the world's own array
    // during the walk.
    std::vector<btCollisionObject*> all;
    btCollisionObjectArray& objects = w.world->getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) all.push_back(objects[i]);
    for (btCollisionObject* o : all) Refilter(o);
}

// ---- sync ----

btCollisionShape* Physics3DAccess::MakeShape(Collider& c, const btTransform& frame,
                                             btTransform* local) {
    // The frame is what the result is placed against: the body's pose for a compound child,
    // identity for an object of its own. The shape is owned by the state's map and returned as a
    // plain pointer. On null nothing is written to local, so callers must check the result before
    // using it.
    World3DState& w = World3D();
    const Transform& t = c.Owner().GetTransform();
    Vector3 s = t.WorldScale();
    // A mirrored object has negative scale, but extents must be positive; a scale of -2 sizes the
    // shape like 2.
    Vector3 as{std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
    // Spheres and capsules can't be stretched along one axis, so they grow by the largest scale.
    // With scale (1, 2, 1) a sphere of radius 0.5 gets radius 1.
    float smax = std::max({as.x, as.y, as.z});
    Vector3 center{};
    std::unique_ptr<btCollisionShape> shape;
    if (auto* box = dynamic_cast<BoxCollider*>(&c)) {
        center = box->center;
        // Bullet takes half extents: size 2 at scale 3 gives 2 * 3 / 2 = 3.
        Vector3 half{Clamped(box->size.x, "size.x", c) * as.x / 2,
                     Clamped(box->size.y, "size.y", c) * as.y / 2,
                     Clamped(box->size.z, "size.z", c) * as.z / 2};
        shape = std::make_unique<btBoxShape>(ToBt(half));
    } else if (auto* ball = dynamic_cast<SphereCollider*>(&c)) {
        center = ball->center;
        shape = std::make_unique<btSphereShape>(Clamped(ball->radius, "radius", c) * smax);
    } else if (auto* cap = dynamic_cast<CapsuleCollider*>(&c)) {
        center = cap->center;
        float r = Clamped(cap->radius, "radius", c) * smax;
        // Bullet's capsule height runs between the centres of the two caps, while the component's
        // height includes them. Height 2 with radius 0.5 gives 2 - 1 = 1. A height below the
        // diameter gives 0, which is a sphere.
        float h = std::max(0.0f, Clamped(cap->height, "height", c) * smax - 2 * r);
        if (cap->direction == 0)
            shape = std::make_unique<btCapsuleShapeX>(r, h);
        else if (cap->direction == 2)
            shape = std::make_unique<btCapsuleShapeZ>(r, h);
        else
            shape = std::make_unique<btCapsuleShape>(r, h);
    } else if (auto* mesh = dynamic_cast<MeshCollider*>(&c)) {
        if (mesh->triangles.empty() || mesh->triangles.size() % 3 != 0) {
            Log::Error("MeshCollider on '" + c.Name() +
                       "': indices come in threes; the collider is empty");
            return nullptr;
        }
        for (const Vector3& v : mesh->vertices)
            if (!Finite(v)) {
                Log::Error("MeshCollider on '" + c.Name() +
                           "': a vertex is not finite; the collider is empty");
                return nullptr;
            }
        auto tm = std::make_unique<btTriangleMesh>();
        for (size_t i = 0; i < mesh->triangles.size(); i += 3) {
            int32_t a = mesh->triangles[i], b = mesh->triangles[i + 1], d = mesh->triangles[i + 2];
            auto bad = [&](int32_t k) {
                // The sign is tested before the cast, since a negative index would turn into a
                // huge unsigned one.
                return k < 0 || static_cast<size_t>(k) >= mesh->vertices.size();
            };
            if (bad(a) || bad(b) || bad(d)) {
                Log::Error("MeshCollider on '" + c.Name() +
                           "': index out of range; the collider is empty");
                return nullptr;
            }
            auto world = [&](int32_t k) {
                // Scale, rotation and position are baked into the vertices here, so the shape's
                // local pose is identity and a moved mesh collider has to be built again.
                return frame.inverse() * ToBt(t.TransformPoint(mesh->vertices[k]));
            };
            tm->addTriangle(world(a), world(b), world(d));
        }
        shape = std::make_unique<btBvhTriangleMeshShape>(tm.get(), true);
        // The mesh shape keeps pointing at this triangle list, so the list is stored for as long
        // as the shape.
        w.meshes[&c] = std::move(tm);
        local->setIdentity();
        shape->setUserPointer(&c);
        btCollisionShape* raw = shape.get();
        w.shapes[&c] = std::move(shape);
        return raw;
    }
    // Reached with no shape when the collider is none of the four kinds handled above.
    if (!shape) return nullptr;
    // The shape's pose in the frame: the collider's object pose, moved by its scaled centre.
    btTransform pose = PoseOf(t);
    pose.setOrigin(ToBt(t.TransformPoint(center)));
    *local = frame.inverse() * pose;
    // ChildShapesCollide reads the collider back from here, for compound children as well as plain
    // shapes.
    shape->setUserPointer(&c);
    btCollisionShape* raw = shape.get();
    w.shapes[&c] = std::move(shape);
    return raw;
}

namespace {
// Exact on purpose, with no tolerance: a body that uses its child shape directly has nowhere to
// keep even a small offset.
bool IsIdentity(const btTransform& t) {
    const btMatrix3x3& m = t.getBasis();
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            if (m[r][k] != (r == k ? 1.0f : 0.0f)) return false;
    return t.getOrigin() == btVector3(0, 0, 0);
}
}  // namespace

void Physics3DAccess::BuildCompound(Rigidbody& rb) {
    World3DState& w = World3D();
    auto* b = static_cast<btRigidBody*>(rb.body_);
    if (!b) return;
    auto compound = std::make_unique<btCompoundShape>();
    auto link = std::make_unique<ObjectLink3D>();
    link->body = &rb;
    // Stamped on the body and on the children built with it. SyncCollider compares the two to tell
    // whether a collider is in the body's current compound.
    const uint64_t serial = w.build_serial++;
    btTransform frame = b->getWorldTransform();
    for (auto& h : w.colliders) {
        Collider* c = h.Get();
        // Triggers are left out because a compound child would push; they get an object of their
        // own in SyncCollider.
        if (!c || c->isTrigger || BodyFor(*c) != &rb) continue;
        if (dynamic_cast<MeshCollider*>(c)) {
            Log::Error("MeshCollider on '" + c->Name() +
                       "' sits under a Rigidbody; meshes are static only");
            continue;
        }
        w.shapes.erase(c);
        btTransform local;
        btCollisionShape* shape = MakeShape(*c, frame, &local);
        c->shape_ = shape;
        c->body_ = b;
        c->built_version_ = c->version_;
        c->built_layer_ = c->Owner().Layer();
        if (!shape) continue;
        // The shape's place in the compound is also the collider's place in link->children, since
        // both are appended together and skipped colliders use no index. A contact's child index
        // can therefore be turned back into a collider.
        c->child_index_ = compound->getNumChildShapes();
        compound->addChildShape(local, shape);
        link->children.push_back(c);
        c->built_serial_ = serial;
        // Shape version and placement relative to the body in one value: version 3 and stamp 5
        // give 3 ^ (5 << 20) = 5242883. SyncCollider computes the same expression, so both must
        // change together or compounds are rebuilt on each sync.
        c->built_sig_ = c->version_ ^ (RelativeChangeStamp(c->Owner(), &rb.Owner()) << 20);
    }
    // Taken out before shape, mass and filter bits change, so that pairs and contacts made with
    // the old shape are dropped and the body is added again under its new group.
    w.world->removeRigidBody(b);
    // Inertia comes from the compound either way, so both forms move alike.
    link->direct = compound->getNumChildShapes() == 1 && link->children.size() == 1 &&
                   IsIdentity(compound->getChildTransform(0));
    // A plain shape's contacts carry no compound child index, so the link names the one collider
    // itself.
    if (link->direct) link->direct_child = link->children.front();
    b->setCollisionShape(link->direct ? compound->getChildShape(0) : compound.get());
    // Mass 0 means immovable to Bullet, so it is kept for kinematic bodies. A zero, negative or
    // non-finite mass on a moving body becomes 1 instead.
    float mass = rb.isKinematic ? 0 : (rb.mass > 0 && std::isfinite(rb.mass) ? rb.mass : 1.0f);
    btVector3 inertia(0, 0, 0);
    // A body without colliders keeps zero inertia, which Bullet reads as not turning under torque.
    if (mass > 0 && compound->getNumChildShapes() > 0)
        compound->calculateLocalInertia(mass, inertia);
    b->setMassProps(mass, inertia);
    b->updateInertiaTensor();
    // The body is pointed at the new link, as it was at the new shape above, before the map
    // assignments below free the old ones.
    b->setUserPointer(link.get());
    w.links[b] = std::move(link);
    w.compounds[&rb] = std::move(compound);
    rb.build_serial_ = serial;
    int group =
        rb.isKinematic ? btBroadphaseProxy::KinematicFilter : btBroadphaseProxy::DefaultFilter;
    // AllFilter has all its bits set, so the XOR clears just the two named ones: a kinematic body
    // pairs with neither static objects nor other kinematic bodies, none of which it could push.
    int mask = rb.isKinematic ? btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter ^
                                    btBroadphaseProxy::KinematicFilter
                              : btBroadphaseProxy::AllFilter;
    w.world->addRigidBody(b, group, mask);
    rb.shape_dirty_ = false;
}

void Physics3DAccess::SyncBody(Rigidbody& rb) {
    World3DState& w = World3D();
    const Transform& t = rb.Owner().GetTransform();
    auto* b = static_cast<btRigidBody*>(rb.body_);
    // Depth changes only with a reparent, which raises the hierarchy stamp. A new body may sit
    // above bodies listed before it.
    if (!b || t.HierarchyChangeStamp() > rb.stamp_seen_) {
        // Number of ancestors: 0 for a root object, 2 for a grandchild. OrderBodies sorts by it.
        uint32_t depth = 0;
        for (const SceneObject* o = rb.Owner().ParentPtr(); o; o = o->ParentPtr()) ++depth;
        if (depth != rb.depth_ || !b) {
            rb.depth_ = depth;
            w.depths_changed = true;
        }
    }
    if (!Finite(t.Position())) {
        Log::Error("Rigidbody on '" + rb.Name() + "' has a position that is not finite; not moved");
        // An existing body stays at its last good pose. A new one is still made below, at the
        // identity pose.
        rb.stamp_seen_ = t.HierarchyChangeStamp();
        if (b) return;
    }
    if (!b) {
        static btEmptyShape empty;  // until the body's compound is built
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &empty);
        b = new btRigidBody(info);
        b->setWorldTransform(Finite(t.Position()) ? PoseOf(t) : btTransform::getIdentity());
        // Also the pose the library sweeps bounds from: else the first bounds reach from the
        // origin to the body, and every body pairs with every other.
        b->setInterpolationWorldTransform(b->getWorldTransform());
        // Bodies don't fall asleep, so changed forces, gravity or neighbours take effect without
        // waking anything.
        b->setActivationState(DISABLE_DEACTIVATION);
        rb.body_ = b;
        // Until now FindBodyFor passed this body over, so lookups that ended in another body or in
        // none must be repeated.
        ++w.body_epoch;
        rb.stamp_seen_ = t.HierarchyChangeStamp();
        w.world->addRigidBody(b);
        rb.shape_dirty_ = true;
    } else if (t.HierarchyChangeStamp() > rb.stamp_seen_) {
        // The transform has changed since this body last saw it, so code moved it. Step records
        // the stamp after its own write-back, so simulated motion doesn't come through here.
        b->setWorldTransform(PoseOf(t));
        b->setInterpolationWorldTransform(b->getWorldTransform());  // a move by code, not a sweep
        b->activate(true);
        // Brings the bounds along at once, so queries made before the next step find the body at
        // its new place.
        w.world->updateSingleAabb(b);
        rb.stamp_seen_ = t.HierarchyChangeStamp();
    }
    int flags = b->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    if (rb.isKinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    if (flags != b->getCollisionFlags()) {
        b->setCollisionFlags(flags);
        // Mass and filter bits depend on isKinematic and are set in BuildCompound, so a switch
        // needs a rebuild although the shape is the same.
        rb.shape_dirty_ = true;
    }
    // Factors of 0 or 1 per axis: Bullet multiplies motion changes by them, so a 0 holds that axis
    // still.
    btVector3 linear(rb.freezePositionX ? 0.0f : 1.0f, rb.freezePositionY ? 0.0f : 1.0f,
                     rb.freezePositionZ ? 0.0f : 1.0f);
    btVector3 angular(rb.freezeRotationX ? 0.0f : 1.0f, rb.freezeRotationY ? 0.0f : 1.0f,
                      rb.freezeRotationZ ? 0.0f : 1.0f);
    btVector3 gravity = rb.useGravity ? ToBt(w.gravity) : btVector3(0, 0, 0);
    b->setLinearFactor(linear);
    b->setAngularFactor(angular);
    // The library's damping stays off because Step applies drag itself; both together would slow a
    // body twice.
    b->setDamping(0, 0);
    // The flag keeps the world from giving its own gravity to this body when the body is added or
    // the world's gravity changes.
    b->setFlags(rb.useGravity ? 0 : BT_DISABLE_WORLD_GRAVITY);
    b->setGravity(gravity);
}

void Physics3DAccess::OrderBodies() {
    World3DState& w = World3D();
    w.depths_changed = false;
    // Bodies nearer the root come first, so Step writes a parent's pose before a child's. Empty
    // handles count as depth 0.
    auto shallower = [](const Handle<Rigidbody>& a, const Handle<Rigidbody>& b) {
        const Rigidbody* ra = a.Get();
        const Rigidbody* rb = b.Get();
        return (ra ? ra->depth_ : 0) < (rb ? rb->depth_ : 0);
    };
    // Usually the order still holds and the check is enough. The stable sort keeps bodies of equal
    // depth in their earlier order.
    if (!std::is_sorted(w.bodies.begin(), w.bodies.end(), shallower))
        std::stable_sort(w.bodies.begin(), w.bodies.end(), shallower);
}

void Physics3DAccess::SyncCollider(Collider& c) {
    World3DState& w = World3D();
    Rigidbody* rb = BodyFor(c);
    if (rb && !c.isTrigger) {
        // Does something only if the collider was static or a trigger until now; it must not exist
        // both on its own and in the compound.
        DropColliderObject(c);
        // Part of the body's compound: rebuilt when its placement in the body or shape changed.
        const bool listed =
            c.built_serial_ == rb->build_serial_ && rb->build_serial_ != 0 &&
            c.built_sig_ == (c.version_ ^ (RelativeChangeStamp(c.Owner(), &rb->Owner()) << 20));
        // Only marks the body. Sync rebuilds marked bodies after going through all colliders, so
        // many changed colliders of one body cost one rebuild.
        if (!listed || c.body_ != rb->body_) rb->shape_dirty_ = true;
        // Moved here from another body: that body's compound still holds this collider's
        // shape, which the rebuild of its new body frees; the old body is rebuilt without it
        // first.
        if (c.body_ && c.body_ != rb->body_)
            for (size_t i = 0; i < w.bodies.size(); ++i)
                if (Rigidbody* old = w.bodies[i].Get(); old && old != rb && old->body_ == c.body_)
                    BuildCompound(*old);
        // The layer isn't part of the signature: a new layer changes which pairs are allowed, not
        // the shape, so renewing the pairs is enough.
        if (c.built_layer_ != c.Owner().Layer()) {
            c.built_layer_ = c.Owner().Layer();
            Refilter(BodyOf(*rb));
        }
        return;
    }
    if (c.body_) {
        // It was part of a compound and now stands alone, for example after becoming a trigger, so
        // its former body has to be rebuilt without it.
        for (auto& h : w.bodies)
            if (Rigidbody* other = h.Get(); other && other->body_ == c.body_)
                other->shape_dirty_ = true;
        c.body_ = nullptr;
    }
    // Static collider or trigger: an object of its own.
    uint64_t stamp = c.Owner().GetTransform().HierarchyChangeStamp();
    auto* o = static_cast<btCollisionObject*>(c.object_);
    // Built already, with the same shape version and placement; the object can stay, and at most
    // its layer has changed.
    if (o && c.built_version_ == c.version_ && c.built_stamp_ == stamp) {
        if (c.built_layer_ != c.Owner().Layer()) {
            c.built_layer_ = c.Owner().Layer();
            Refilter(o);
        }
        return;
    }
    DropColliderObject(c);
    w.shapes.erase(&c);
    w.meshes.erase(&c);
    c.built_version_ = c.version_;
    c.built_stamp_ = stamp;
    c.built_layer_ = c.Owner().Layer();
    if (!Finite(c.Owner().GetTransform().Position())) {
        Log::Error("collider '" + c.Name() + "' has a position that is not finite; left out");
        return;
    }
    // With identity as the frame, the local pose that comes back is the world pose and goes
    // straight to the object below.
    btTransform identity = btTransform::getIdentity();
    btTransform local;
    btCollisionShape* shape = MakeShape(c, identity, &local);
    c.shape_ = shape;
    if (!shape) return;
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(shape);
    obj->setWorldTransform(local);
    obj->setFriction(c.sharedMaterial.dynamicFriction);
    obj->setRestitution(c.sharedMaterial.bounciness);
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    // Contacts with a trigger are still found, and so reach FindPairs, but the solver doesn't push
    // anything apart for them.
    if (c.isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    obj->setCollisionFlags(flags);
    auto link = std::make_unique<ObjectLink3D>();
    link->single = &c;
    obj->setUserPointer(link.get());
    // A trigger under a body would otherwise touch that body all the time.
    if (rb) obj->setIgnoreCollisionCheck(BodyOf(*rb), true);
    // A body reaches this point only for a trigger that moves with it. Such a trigger goes in the
    // default group so that it can meet static objects too, whereas an object without a body skips
    // other static ones.
    int group = rb ? btBroadphaseProxy::DefaultFilter : btBroadphaseProxy::StaticFilter;
    int mask = rb ? btBroadphaseProxy::AllFilter
                  : (btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    w.world->addCollisionObject(obj.get(), group, mask);
    // The collider and the world hold plain pointers; the maps own the link and the object until
    // DropColliderObject or a reset.
    c.object_ = obj.get();
    w.links[obj.get()] = std::move(link);
    w.objects[&c] = std::move(obj);
}

void Physics3DAccess::SyncJoint(Joint& j) {
    World3DState& w = World3D();
    // The joint's first end is the first body on its own object, whether enabled or not; the other
    // end is the connected body, or the fixed ground body when there is none.
    Rigidbody* own = FirstBody(j.Owner(), [](const Rigidbody&) { return true; }).Get();
    btRigidBody* a = own ? BodyOf(*own) : nullptr;
    Rigidbody* other = j.connectedBody.Get();
    btRigidBody* b = other ? BodyOf(*other) : w.ground.get();
    auto drop = [&] {
        if (auto* c = static_cast<btTypedConstraint*>(j.constraint_)) {
            w.world->removeConstraint(c);
            delete c;
        }
        j.constraint_ = nullptr;
    };
    // A joint needs two different bodies that exist. Otherwise its constraint is dropped but the
    // joint stays listed, so it is built once the missing end appears.
    if (!a || !b || a == b || (other && !other->Owner().ActiveInHierarchy())) {
        drop();
        return;
    }
    // The same two ends keep the constraint as it was built; anchor and axis are read at building
    // time only.
    if (j.constraint_ && j.built_a_ == a && j.built_b_ == b) return;
    drop();
    Vector3 world_anchor = j.Owner().GetTransform().TransformPoint(j.anchor);
    // The same world point seen from each body, so both anchors coincide at the moment of
    // building.
    btVector3 pa = a->getWorldTransform().inverse() * ToBt(world_anchor);
    btVector3 pb = b->getWorldTransform().inverse() * ToBt(world_anchor);
    btTypedConstraint* c = nullptr;
    if (auto* hinge = dynamic_cast<HingeJoint*>(&j)) {
        Vector3 axis_world = j.Owner().GetTransform().TransformDirection(hinge->axis);
        // For a pure rotation the transpose is the inverse, so this turns the world axis into the
        // body's own space.
        btVector3 aa = a->getWorldTransform().getBasis().transpose() * ToBt(axis_world);
        btVector3 ab = b->getWorldTransform().getBasis().transpose() * ToBt(axis_world);
        c = new btHingeConstraint(*a, *b, pa, pb, aa, ab);
    } else {
        btTransform fa = a->getWorldTransform().inverse();
        btTransform fb = b->getWorldTransform().inverse();
        fa.setOrigin(pa);
        fb.setOrigin(pb);
        btTransform ta(btQuaternion::getIdentity(), pa);
        // The joint frame in the second body is derived from the present poses, so the bodies are
        // held as they stand now and don't jump. With a at x = 1, b at x = 4, no rotation and the
        // anchor on a's origin, tb lies at x = -3.
        btTransform tb = b->getWorldTransform().inverse() * a->getWorldTransform() * ta;
        c = new btFixedConstraint(*a, *b, ta, tb);
    }
    // Without feedback the library doesn't report the applied force, and CheckJoint would have
    // nothing to compare with breakForce.
    c->enableFeedback(true);
    // The second argument turns off collisions between the two joined bodies.
    w.world->addConstraint(c, true);
    j.constraint_ = c;
    j.built_a_ = a;
    j.built_b_ = b;
}

void Physics3DAccess::SyncForQuery() {
    World3DState& w = World3D();
    // Taking a stamp reads the transform counter: one more than the last one taken means no
    // placement changed and no transform was made since.
    const uint64_t now = detail::NextTransformStamp();
    // If the last stamp taken was 41, reading 42 now means nothing happened in between, while 45
    // means three others were taken. Additions, removals and steps are covered by the changed flag
    // instead.
    const bool moved = now != w.synced_stamp + 1;
    w.synced_stamp = now;
    if (w.world && !w.changed && !moved) return;
    Sync(false);
}

void Physics3DAccess::Sync(bool before_step) {
    World3DState& w = World3D();
    EnsureWorld3D();
    // Taken first: what changes while syncing is seen by the next sync.
    w.changed = false;
    w.synced_stamp = detail::NextTransformStamp();
    // Done before the loops by index below, so that the lists keep their length while they run.
    EraseDeadHandles(w.bodies);
    EraseDeadHandles(w.colliders);
    EraseDeadHandles(w.joints);
    // By index: nothing below adds to or takes from the lists, and no copies per step.
    for (size_t i = 0; i < w.bodies.size(); ++i)
        if (Rigidbody* rb = w.bodies[i].Get()) SyncBody(*rb);
    for (size_t i = 0; i < w.colliders.size(); ++i)
        if (Collider* c = w.colliders[i].Get()) SyncCollider(*c);
    // After the colliders, which have just marked the bodies whose shape is out of date; new
    // bodies were marked when they were made.
    for (size_t i = 0; i < w.bodies.size(); ++i)
        if (Rigidbody* rb = w.bodies[i].Get(); rb && rb->shape_dirty_) BuildCompound(*rb);
    if (w.depths_changed) OrderBodies();
    for (size_t i = 0; i < w.joints.size(); ++i)
        if (Joint* j = w.joints[i].Get()) SyncJoint(*j);
    // Static objects get their bounds when added and are re-added when they move; bodies moved
    // by code were updated above, and those the last step moved are updated here for queries.
    // A step updates every object's bounds itself before it looks for pairs.
    if (w.bodies_moved && !before_step) {
        w.bodies_moved = false;
        for (auto& h : w.bodies)
            if (Rigidbody* rb = h.Get(); rb && rb->body_) w.world->updateSingleAabb(BodyOf(*rb));
    }
}

// ---- step ----

Collision Contacts3D::MakeRecord(const Pair3D& pair, bool for_a, bool with_contacts,
                                 const Handle<Rigidbody>* self_body) {
    // The record is written from one side's view: collider is what was hit, otherCollider is the
    // receiver's own. For the second side the roles and signs are turned round.
    Collision r;
    const Handle<Collider>& self = for_a ? pair.a : pair.b;
    const Handle<Collider>& other = for_a ? pair.b : pair.a;
    r.collider = other;
    r.otherCollider = self;
    Handle<Rigidbody> mine;
    if (Collider* o = other.Get()) {
        r.rigidbody = o->AttachedRigidbody();
        // A hit on a child collider reports the body's object, not the child's; without a body it
        // is the collider's own object.
        r.gameObject = r.rigidbody ? r.rigidbody->OwnerHandle() : o->OwnerHandle();
    }
    if (self_body)
        mine = *self_body;
    else if (Collider* s = self.Get())
        mine = s->AttachedRigidbody();
    // A side without a body counts as standing still. Falling at (0, -3, 0) onto a static floor
    // gives 0 - (-3), so the faller sees (0, 3, 0).
    Vector3 vo = r.rigidbody ? r.rigidbody->Velocity() : Vector3{};
    Vector3 vs = mine ? mine->Velocity() : Vector3{};
    r.relativeVelocity = vo - vs;
    if (with_contacts) {
        btVector3 impulse(0, 0, 0);  // on a
        r.contacts.reserve(pair.points.size());
        for (size_t i = 0; i < pair.points.size(); ++i) {
            ContactPoint cp;
            cp.point = FromBt(pair.points[i]);
            Vector3 n = FromBt(pair.normals[i]);  // from b towards a
            cp.normal = for_a ? n : -n;
            r.contacts.push_back(cp);
            // Normals point towards a, so the sum is the push on a. Two points with normal (0, 1,
            // 0) and impulses 2 and 3 give (0, 5, 0) for a and (0, -5, 0) for b.
            impulse += pair.normals[i] * pair.impulses[i];
        }
        r.impulse = FromBt(for_a ? impulse : -impulse);
    }
    return r;
}

void Contacts3D::Merge(Pair3D& into, Pair3D& from) {
    // The three lists run in parallel: one index names the same contact point in all of them, so
    // they are extended together and in the same order.
    into.points.insert(into.points.end(), from.points.begin(), from.points.end());
    into.normals.insert(into.normals.end(), from.normals.begin(), from.normals.end());
    into.impulses.insert(into.impulses.end(), from.impulses.begin(), from.impulses.end());
}

void Physics3DAccess::FindPairs(ContactPairs<Contacts3D>& out) {
    out.BeginGather();
    btDispatcher* d = World3D().world->getDispatcher();
    for (int i = 0; i < d->getNumManifolds(); ++i) {
        btPersistentManifold* m = d->getManifoldByIndexInternal(i);
        const int count = m->getNumContacts();
        if (count == 0) continue;
        // The objects' links only once a point is near enough: most manifolds of a pile have
        // none, and reaching the links costs cache misses.
        const ObjectLink3D *l0 = nullptr, *l1 = nullptr;
        const btScalar threshold = m->getContactBreakingThreshold();
        for (int k = 0; k < count; ++k) {
            const btManifoldPoint& p = m->getContactPoint(k);
            if (p.getDistance() > threshold) continue;
            if (!l0) {
                l0 = LinkOf(m->getBody0());
                l1 = LinkOf(m->getBody1());
                if (!l0 || !l1) break;
            }
            // Looked up per point, since one manifold between two compounds can hold points of
            // several collider pairs.
            Collider* c0 = l0->ColliderAt(p.m_index0);
            Collider* c1 = l1->ColliderAt(p.m_index1);
            if (!c0 || !c1 || c0 == c1) continue;
            ContactKey key = MakeContactKey(c0->InstanceId(), c1->InstanceId());
            // A pair begins touching at distance 0 and keeps touching while the library keeps
            // the point: a body at rest hovers about 0 and would otherwise flicker in and out.
            if (p.getDistance() > 0 && !out.WasTouching(key)) continue;
            // The collider with the lower id becomes a, whichever order the library uses, so
            // points from different manifolds of one pair agree on sides and normals.
            bool flip = c0->InstanceId() > c1->InstanceId();
            bool fresh = false;
            Pair3D& pair = out.Touch(key, &fresh);
            if (fresh) {
                pair.a = Handle<Collider>(flip ? c1 : c0);
                pair.b = Handle<Collider>(flip ? c0 : c1);
                pair.trigger = c0->isTrigger || c1->isTrigger;
            }
            // m_normalWorldOnB points from body1 towards body0.
            btVector3 n = flip ? -p.m_normalWorldOnB : p.m_normalWorldOnB;
            pair.points.push_back(p.getPositionWorldOnB());
            pair.normals.push_back(n);
            pair.impulses.push_back(p.getAppliedImpulse());
        }
    }
    out.EndGather();
}

namespace {
// The ContactCallBits taken by the object's 3D contact receivers, whatever its active and
// created flags: a superset of what delivery finds on it.
uint32_t CallsOf(const SceneObject& o) {
    constexpr uint32_t kTrigger = kCallTriggerEnter | kCallTriggerStay | kCallTriggerExit;
    constexpr uint32_t kCollision = kCallCollisionEnter | kCallCollisionStay | kCallCollisionExit;
    uint32_t calls = 0;
    o.AnyComponent([&](Component& c) {
        const uint32_t type_calls = c.Type().contact_calls;
        // Both must hold: the type declares the calls, and the component implements the receiver
        // interface for them.
        if ((type_calls & kTrigger) && detail::Implements<TriggerReceiver>(c))
            calls |= type_calls & kTrigger;
        if ((type_calls & kCollision) && detail::Implements<CollisionReceiver>(c))
            calls |= type_calls & kCollision;
        // Returning false keeps the visit going, so the bits of all components are collected.
        return false;
    });
    return calls;
}
}  // namespace

uint32_t Physics3DAccess::ContactCalls(Collider& c) {
    const World3DState& w = World3D();
    const uint64_t receivers = detail::contact_receivers_3d_made.load(std::memory_order_relaxed);
    // The body's object is read only while the epoch says the body is still there.
    if (c.calls_receivers_ != receivers || c.calls_epoch_ != w.targets_epoch ||
        c.calls_stamp_ != RelativeChangeStamp(c.Owner(), c.calls_body_owner_)) {
        // Calls go to the collider's object and to its body's object, so the bits of both are
        // joined, with no second visit when they are the same object. The three marks stored below
        // change when receivers, bodies or colliders, or the placement between the two objects
        // change.
        const Handle<Rigidbody> body = c.AttachedRigidbody();
        const SceneObject* body_owner = body ? &body->Owner() : nullptr;
        uint32_t calls = CallsOf(c.Owner());
        if (body_owner && body_owner != &c.Owner()) calls |= CallsOf(*body_owner);
        c.calls_ = calls;
        c.calls_receivers_ = receivers;
        c.calls_epoch_ = w.targets_epoch;
        c.calls_body_owner_ = body_owner;
        c.calls_stamp_ = RelativeChangeStamp(c.Owner(), body_owner);
    }
    return c.calls_;
}

bool Physics3DAccess::Receives(const Pair3D& pair, ContactPhase phase) {
    const int index = static_cast<int>(phase);
    const uint32_t call =
        pair.trigger ? Contacts3D::kTriggerCallBits[index] : Contacts3D::kCollisionCallBits[index];
    Collider* a = pair.a.Get();
    Collider* b = pair.b.Get();
    // One interested side is enough. A collider destroyed in the meantime has an empty handle and
    // counts as not interested.
    return (a && (ContactCalls(*a) & call)) || (b && (ContactCalls(*b) & call));
}

void Physics3DAccess::CheckJoint(Joint& j, float dt) {
    auto* c = static_cast<btTypedConstraint*>(j.constraint_);
    if (!c || dt <= 0) return;
    const btJointFeedback* fb = c->getJointFeedback();
    float force = 0;
    if (fb) force = fb->m_appliedForceBodyA.length();
    // Written as a negation so that a NaN on either side leaves the joint whole. An infinite
    // breakForce can't be exceeded.
    if (!(force > j.breakForce)) return;
    // Removed before the call goes out, so the receivers see a joint that no longer holds.
    World3D().world->removeConstraint(c);
    delete c;
    j.constraint_ = nullptr;
    // A receiver may destroy the joint itself; the handle then turns empty, and the Destroy below
    // is skipped.
    Handle<Joint> self(&j);
    DeliverTo<JointBreakReceiver>(j.Owner(), [&](JointBreakReceiver& r) { r.OnJointBreak(force); });
    if (self) Destroy(ComponentHandle(self));
}

void Physics3DAccess::Step(float dt) {
    World3DState& w = World3D();
    // Joint and contact calls run user code while the step is still under way, and a nested step
    // would change the lists and pairs being walked.
    if (w.stepping) {
        Log::Error("Physics.Simulate called from inside a 3D step; ignored");
        return;
    }
    // The negated test also turns away NaN, along with zero and negative times.
    if (!(dt > 0) || !std::isfinite(dt)) return;
    w.stepping = true;
    struct Leave {
        // A destructor clears the flag on each way out, an exception from a receiver included;
        // otherwise later steps would be refused.
        ~Leave() { World3D().stepping = false; }
    } leave;
    Sync(true);
    // Each body got its gravity above; the world's (its default for bodies added) only when it
    // changed, as setting it walks every body again.
    if (w.world->getGravity() != ToBt(w.gravity)) w.world->setGravity(ToBt(w.gravity));
    // Colliders with an object of their own are handled here; those in a compound are covered by
    // their body in the loop below.
    for (size_t i = 0; i < w.colliders.size(); ++i)
        if (Collider* c = w.colliders[i].Get(); c && c->object_) KeepMaterial(ObjectOf(*c));
    for (auto& h : w.bodies) {
        Rigidbody* rb = h.Get();
        btRigidBody* b = rb ? BodyOf(*rb) : nullptr;
        if (!b) continue;
        KeepMaterial(b);
        // A velocity set by code replaces the simulated one before impulses are added, so an
        // impulse given in the same frame isn't lost.
        if (rb->velocity_set_) {
            b->setLinearVelocity(ToBt(rb->velocity_));
            b->setAngularVelocity(ToBt(rb->angular_velocity_));
            rb->velocity_set_ = false;
        }
        if (!rb->isKinematic) {
            // Nothing pending (most bodies) and no drag leave the library's values as they are.
            const Vector3 none{};
            if (rb->pending_impulse_ != none) b->applyCentralImpulse(ToBt(rb->pending_impulse_));
            // Unlike the impulse, which changes the velocity at once, forces are integrated inside
            // the simulation. The drag below therefore slows this step's impulse but not yet its
            // forces.
            if (rb->pending_force_ != none) b->applyCentralForce(ToBt(rb->pending_force_));
            if (rb->pending_torque_ != none) b->applyTorque(ToBt(rb->pending_torque_));
            // Drag in the adapter: v <- v / (1 + drag * dt).
            if (rb->drag > 0) b->setLinearVelocity(b->getLinearVelocity() / (1 + rb->drag * dt));
            if (rb->angularDrag > 0)
                b->setAngularVelocity(b->getAngularVelocity() / (1 + rb->angularDrag * dt));
        }
        // Cleared for kinematic bodies too, so that forces don't pile up and fire when the body is
        // switched back.
        rb->pending_force_ = rb->pending_impulse_ = rb->pending_torque_ = {};
    }
    // Zero substeps makes Bullet advance once by exactly dt, with no splitting and no interpolated
    // poses, so the transforms read below are the final ones.
    w.world->stepSimulation(dt, 0, dt);
    w.bodies_moved = true;
    w.changed = true;
    // In list order: a body comes after the bodies above it, so no later write moves it.
    for (auto& h : w.bodies) {
        Rigidbody* rb = h.Get();
        btRigidBody* b = rb ? BodyOf(*rb) : nullptr;
        // A kinematic body is driven by its transform, so nothing is written back.
        if (!b || rb->isKinematic) continue;
        Transform& t = rb->Owner().GetTransform();
        const btTransform& pose = b->getWorldTransform();
        if (t.Parent()) {
            t.SetPosition(FromBt(pose.getOrigin()));
            t.SetRotation(FromBt(pose.getRotation()));
        } else {  // the same values in one change
            t.SetLocalPositionAndRotation(FromBt(pose.getOrigin()), FromBt(pose.getRotation()));
        }
        // Marks our own write as seen; otherwise the next sync would take it for a move by code
        // and place the body again.
        rb->stamp_seen_ = t.HierarchyChangeStamp();
        rb->velocity_ = FromBt(b->getLinearVelocity());
        rb->angular_velocity_ = FromBt(b->getAngularVelocity());
    }
    // Gathered before any call goes out, while the manifolds still match the step and no receiver
    // has removed an object.
    FindPairs(w.touching);
    // A copy, because a break receiver may add or remove joints while the loop runs; joints
    // destroyed meanwhile give an empty handle.
    for (auto& h : std::vector<Handle<Joint>>(w.joints))
        if (Joint* j = h.Get()) CheckJoint(*j, dt);
    // Pairs whose calls would reach no receiver are passed over; the calls' facts are checked
    // at each pair's turn, so a receiver or body appearing in an earlier call is seen.
    w.touching.Deliver([](const Pair3D& pair, ContactPhase phase) {
        if (Receives(pair, phase)) DeliverContact<Contacts3D>(pair, phase);
    });
}

}  // namespace engine

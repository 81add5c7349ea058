// Physics settings and queries: rays, sphere casts and sphere overlaps.
#include <algorithm>
#include <cmath>

#include <engine/log.h>
#include <engine/scene_object.h>

#include "physics3d/physics.h"
#include "world3d.h"

namespace engine {
namespace {

// Answers 3D rays, sphere casts and sphere overlaps through Bullet, and holds the accessors for
// the world's settings. A query first brings the shapes up to date, rejects unusable input, then
// runs a library test with a callback that maps library objects back to Colliders and filters them
// by layer and trigger setting. Casts report fractions of the length cast, which are turned into
// distances at the end. Settings live in the single World3D state, and changes to the ignore rules
// are followed by a refilter.
bool Finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The mask is made unsigned so that bit 31 can be tested like the others. Mask 13 accepts layer 2,
// as 13 & 4 is 4, but not layer 1, as 13 & 2 is 0. The trigger setting is read at the time of the
// query.
bool Accepts(const Collider& c, int32_t mask) {
    if (!(static_cast<uint32_t>(mask) & (1u << c.Owner().Layer()))) return false;
    return !c.isTrigger || World3D().queries_hit_triggers;
}

// Returns null for a library object that carries no link. An object with a single collider needs
// no index; a compound does, and without shape info the index falls back to 0.
Collider* ColliderOf(const btCollisionObject* o, const btCollisionWorld::LocalShapeInfo* info) {
    const ObjectLink3D* l = LinkOf(o);
    if (!l) return nullptr;
    if (l->single) return l->single;
    // Compound children report their index as the triangle index.
    return l->ColliderAt(info ? info->m_triangleIndex : 0);
}

RaycastHit HitOf(Collider& c, Vector3 point, Vector3 normal, float distance) {
    RaycastHit h;
    h.collider = Handle<Collider>(&c);
    // Looked up through the parents for each hit, so it is empty for a static collider.
    h.rigidbody = c.AttachedRigidbody();
    h.point = point;
    h.normal = normal;
    h.distance = distance;
    return h;
}

// Whether any collider of a library object may be hit under the mask; skips the narrow phase
// for the others.
bool AnyAccepted(const btCollisionObject* o, int32_t mask) {
    const ObjectLink3D* l = LinkOf(o);
    if (!l) return false;
    if (l->single) return Accepts(*l->single, mask);
    // One accepted child lets the whole compound through, so the result callbacks must call
    // Accepts again for the child that was really hit.
    for (const Collider* c : l->children)
        if (Accepts(*c, mask)) return true;
    return false;
}

// A ray in the world: the unit direction and the length cast, or none for bad or empty input.
struct Ray {
    Vector3 origin, dir;
    // The length after clamping; hit fractions are multiplied by it, not by the caller's limit.
    float distance = 0;
    btVector3 from, to;
};

bool MakeRay(Vector3 origin, Vector3 direction, float max_distance, Ray& ray) {
    Physics3DAccess::SyncForQuery();
    // The limit is checked only for NaN, since infinity is its default and is clamped below.
    if (!Finite(origin) || !Finite(direction) || std::isnan(max_distance)) {
        Log::Error("Physics ray query with a value that is not finite; no hits");
        return false;
    }
    float len = direction.Magnitude();
    // No direction or no length gives no hits without an error. The check also guards the division
    // by len.
    if (len == 0 || max_distance <= 0) return false;
    ray.origin = origin;
    ray.dir = direction / len;
    // An infinite length would give an end point that is not finite. With direction (0, 0, 2) and
    // limit 10, dir is (0, 0, 1) and the ray ends 10 units away.
    ray.distance = std::min(max_distance, Physics3DSettings::kMaxQueryDistance);
    ray.from = ToBt(origin);
    ray.to = ToBt(origin + ray.dir * ray.distance);
    return true;
}

// Base of both ray callbacks. It opens the library's own group filter fully, so that the layer
// mask and trigger setting decide what is hit. The mask starts at 0, which accepts nothing, so it
// must be set before the test.
struct RayFilter : btCollisionWorld::RayResultCallback {
    int32_t mask = 0;
    RayFilter() {
        m_collisionFilterGroup = btBroadphaseProxy::AllFilter;
        m_collisionFilterMask = btBroadphaseProxy::AllFilter;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return RayResultCallback::needsCollision(proxy) &&
               AnyAccepted(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask);
    }
    // A local normal is only rotated into the world; it is a direction, so the object's position
    // must not be added.
    static btVector3 WorldNormal(const btCollisionWorld::LocalRayResult& r, bool normal_in_world) {
        return normal_in_world
                   ? r.m_hitNormalLocal
                   : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    }
};

RaycastHit HitAt(const Ray& ray, Collider& c, float fraction, const btVector3& normal) {
    // A fraction of 0.25 on a ray 40 long gives a distance of 10 and the point 10 units along dir.
    return HitOf(c, ray.origin + ray.dir * (fraction * ray.distance), FromBt(normal.normalized()),
                 fraction * ray.distance);
}

std::vector<RaycastHit> CastAll(const Ray& ray, int32_t mask) {
    struct All : RayFilter {
        std::vector<std::pair<float, std::pair<Collider*, btVector3>>> hits;
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r,
                                 bool normal_in_world) override {
            Collider* c = ColliderOf(r.m_collisionObject, r.m_localShapeInfo);
            if (!c || !Accepts(*c, mask)) return 1;
            hits.push_back({r.m_hitFraction, {c, WorldNormal(r, normal_in_world)}});
            return 1;  // keep going: every hit
        }
    } all;
    all.mask = mask;
    World3D().world->rayTest(ray.from, ray.to, all);
    // The library reports hits in the order it meets the objects, not by distance. The duplicate
    // check below also relies on this order.
    std::sort(all.hits.begin(), all.hits.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<RaycastHit> out;
    for (const auto& [fraction, rest] : all.hits) {
        bool seen = false;
        // A collider may be reported more than once, as when a ray crosses several triangles of a
        // mesh. Fractions 0.2 and 0.6 on the same collider leave only 0.2, because the nearer one
        // comes first.
        for (const auto& h : out) seen |= h.collider.Get() == rest.first;
        if (seen) continue;
        out.push_back(HitAt(ray, *rest.first, fraction, rest.second));
    }
    return out;
}

// The nearest accepted hit; each hit shortens the ray for the ones tested after it.
bool CastClosest(const Ray& ray, int32_t mask, RaycastHit& hit) {
    struct Closest : RayFilter {
        Collider* best = nullptr;
        btVector3 normal;
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r,
                                 bool normal_in_world) override {
            Collider* c = ColliderOf(r.m_collisionObject, r.m_localShapeInfo);
            // The comparison is strict, so the first of two equally near hits stays. Returning the
            // current fraction leaves the ray's length as it is.
            if (!c || !Accepts(*c, mask) || !(r.m_hitFraction < m_closestHitFraction))
                return m_closestHitFraction;
            m_closestHitFraction = r.m_hitFraction;
            m_collisionObject = r.m_collisionObject;
            best = c;
            normal = WorldNormal(r, normal_in_world);
            return r.m_hitFraction;
        }
    } closest;
    closest.mask = mask;
    World3D().world->rayTest(ray.from, ray.to, closest);
    if (!closest.best) return false;
    hit = HitAt(ray, *closest.best, closest.m_closestHitFraction, closest.normal);
    return true;
}

}  // namespace

Vector3 Physics::Gravity() {
    return World3D().gravity;
}
void Physics::SetGravity(Vector3 g) {
    if (!Finite(g)) {
        Log::Error("Physics gravity is not finite; refused");
        return;
    }
    World3D().gravity = g;
}
bool Physics::AutoSimulation() {
    return World3D().auto_simulation;
}
void Physics::SetAutoSimulation(bool on) {
    World3D().auto_simulation = on;
}
void Physics::Simulate(float dt) {
    // The world is set up first because a manual step may be the first use of it. The auto
    // simulation setting is not consulted here.
    EnsureWorld3D();
    Physics3DAccess::Step(dt);
}
bool Physics::QueriesHitTriggers() {
    return World3D().queries_hit_triggers;
}
void Physics::SetQueriesHitTriggers(bool on) {
    World3D().queries_hit_triggers = on;
}
bool Physics::ReuseCollisionCallbacks() {
    return World3D().reuse_collision_callbacks;
}
void Physics::SetReuseCollisionCallbacks(bool on) {
    World3D().reuse_collision_callbacks = on;
}

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
    // A false result ends the call, which spares the refilter of everything below.
    if (!World3D().rules.SetLayersIgnored(a, b, ignore)) return;
    Physics3DAccess::RulesChanged();
    Physics3DAccess::RefilterAll();
}

bool Physics::GetIgnoreLayerCollision(int a, int b) {
    return World3D().rules.LayersIgnored(a, b);
}

void Physics::IgnoreCollision(Collider& a, Collider& b, bool ignore) {
    // The pair is kept by instance ids, not by pointers to the colliders. Unlike the layer
    // version, the refilter follows whatever the result.
    World3D().rules.SetPairIgnored(a.InstanceId(), b.InstanceId(), ignore);
    Physics3DAccess::RulesChanged();
    Physics3DAccess::RefilterAll();
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float max_distance,
                      int32_t mask) {
    // Cleared first, so that a miss or a refused ray does not leave the caller's earlier hit in
    // place.
    hit = RaycastHit{};
    Ray ray;
    // The order matters: ray is filled only when MakeRay returns true.
    return MakeRay(origin, direction, max_distance, ray) && CastClosest(ray, mask, hit);
}

std::vector<RaycastHit> Physics::RaycastAll(Vector3 origin, Vector3 direction, float max_distance,
                                            int32_t mask) {
    Ray ray;
    if (!MakeRay(origin, direction, max_distance, ray)) return {};
    return CastAll(ray, mask);
}

bool Physics::SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit,
                         float max_distance, int32_t mask) {
    Physics3DAccess::SyncForQuery();
    hit = RaycastHit{};
    // Bad input gives no hit and, unlike the ray queries, no log entry.
    if (!Finite(origin) || !Finite(direction) || !std::isfinite(radius) || std::isnan(max_distance))
        return false;
    float len = direction.Magnitude();
    if (len == 0 || max_distance <= 0) return false;
    Vector3 dir = direction / len;
    float distance = std::min(max_distance, Physics3DSettings::kMaxQueryDistance);
    // A zero or negative radius becomes the smallest allowed size instead of failing.
    btSphereShape sphere(std::max(radius, Physics3DSettings::kMinSize));
    struct Closest : btCollisionWorld::ConvexResultCallback {
        // Has no initial value, so it must be set before the sweep starts.
        int32_t mask;
        Collider* best = nullptr;
        btVector3 point, normal;
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r,
                                 bool normal_in_world) override {
            Collider* c = ColliderOf(r.m_hitCollisionObject, r.m_localShapeInfo);
            if (!c || !Accepts(*c, mask)) return m_closestHitFraction;
            // Only farther hits are dropped, so of two equal fractions the later one wins, the
            // reverse of the ray callback.
            if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
            m_closestHitFraction = r.m_hitFraction;
            best = c;
            // Despite the member's name, the library gives this point in world space, so it needs
            // no transform; the normal may.
            point = r.m_hitPointLocal;
            normal = normal_in_world ? r.m_hitNormalLocal
                                     : r.m_hitCollisionObject->getWorldTransform().getBasis() *
                                           r.m_hitNormalLocal;
            return r.m_hitFraction;
        }
    } cb;
    cb.mask = mask;
    cb.m_collisionFilterGroup = btBroadphaseProxy::AllFilter;
    cb.m_collisionFilterMask = btBroadphaseProxy::AllFilter;
    // Both ends have the same rotation, so the sweep is a pure move of the sphere's centre.
    btTransform from(btQuaternion::getIdentity(), ToBt(origin));
    btTransform to(btQuaternion::getIdentity(), ToBt(origin + dir * distance));
    World3D().world->convexSweepTest(&sphere, from, to, cb);
    if (!cb.best) return false;
    // The distance is how far the centre travels, not how far away the hit point is: a sphere of
    // radius 1 meets a face 5 units ahead after about 4.
    hit = HitOf(*cb.best, FromBt(cb.point), FromBt(cb.normal.normalized()),
                cb.m_closestHitFraction * distance);
    return true;
}

std::vector<Handle<Collider>> Physics::OverlapSphere(Vector3 center, float radius, int32_t mask) {
    Physics3DAccess::SyncForQuery();
    if (!Finite(center) || !std::isfinite(radius)) return {};
    btSphereShape sphere(std::max(radius, Physics3DSettings::kMinSize));
    // The probe is not added to the world and gets no link, which is how the callback tells it
    // from scene objects. It and the sphere must live until contactTest returns.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    struct Found : btCollisionWorld::ContactResultCallback {
        int32_t mask;
        std::vector<Collider*> hits;
        btScalar addSingleResult(btManifoldPoint& p, const btCollisionObjectWrapper* a, int,
                                 int index0, const btCollisionObjectWrapper* b, int,
                                 int index1) override {
            // The probe is one side; the other is the hit.
            bool probe_is_a = LinkOf(a->getCollisionObject()) == nullptr;
            const btCollisionObjectWrapper* other = probe_is_a ? b : a;
            int index = probe_is_a ? index1 : index0;
            const ObjectLink3D* l = LinkOf(other->getCollisionObject());
            Collider* c = l ? l->ColliderAt(index) : nullptr;
            // A positive distance is a gap between the shapes, so only touching or overlapping
            // contacts count: -0.01 is a hit, 0.02 is not.
            if (p.getDistance() > 0 || !c || !Accepts(*c, mask)) return 0;
            // A collider can bring several contact points but is listed once.
            if (std::find(hits.begin(), hits.end(), c) == hits.end()) hits.push_back(c);
            return 0;
        }
    } found;
    found.mask = mask;
    found.m_collisionFilterGroup = btBroadphaseProxy::AllFilter;
    found.m_collisionFilterMask = btBroadphaseProxy::AllFilter;
    World3D().world->contactTest(&probe, found);
    // Sorting by instance id makes the order independent of how the library walks its contacts; it
    // says nothing about nearness.
    std::sort(found.hits.begin(), found.hits.end(),
              [](Collider* a, Collider* b) { return a->InstanceId() < b->InstanceId(); });
    return std::vector<Handle<Collider>>(found.hits.begin(), found.hits.end());
}

}  // namespace engine

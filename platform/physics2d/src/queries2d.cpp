// Physics2D settings and queries: rays, line and circle casts, overlaps.
#include <algorithm>
#include <cmath>

#include <engine/log.h>
#include <engine/scene_object.h>

#include "physics2d/physics2d.h"
#include "world2d.h"

namespace engine {
namespace {

// Answers ray, line, circle and point queries from the Box2D world, and reads and changes the
// settings of the 2D world. A query syncs the world through Ready, refuses values that are not
// finite, lets Box2D offer fixtures near the area, filters them with Accepts and turns the rest
// into hits or handles. Working lists are shared through World2D().query_lists, so a query
// overwrites what an earlier one left there. Changing the scale or the ignore rules also reaches
// bodies and fixtures that already exist, while the other setters just store a value.
bool Finite(Vector2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// The layer and isTrigger are read as they are now; a body switched off by `simulated` since
// the last sync still has its shapes in the library world until the next one.
bool Accepts(const Collider2D& c, b2Fixture& f, int32_t mask) {
    // One mask bit per layer: layer 3 is tested against 1 << 3 = 8. The unsigned types keep the
    // shift and the test well defined for layer 31, the sign bit of the mask.
    if (!(static_cast<uint32_t>(mask) & (1u << c.Owner().Layer()))) return false;
    // A fixture whose body has no Rigidbody2D gives null here and passes on to the trigger test.
    if (const Rigidbody2D* rb = RigidbodyOf(f.GetBody()); rb && !rb->simulated) return false;
    return !c.isTrigger || World2D().queries_hit_triggers;
}

// Brings shapes up to date so that queries see the scene as it is now; a world nothing was
// changed in since the last sync is taken as it is.
b2World& Ready() {
    if (!Physics2DAccess::QueriesCurrent()) Physics2DAccess::Sync();
    return *World2D().world;
}

// The hit's body is the one the collider's shapes are built on: after a sync that is the
// collider's attached body.
RaycastHit2D HitOf(Collider2D& c, Vector2 point, Vector2 normal, float distance, float fraction) {
    RaycastHit2D h;
    h.collider = Handle<Collider2D>(&c);
    // Without a built body the hit keeps its default, empty rigidbody.
    if (b2Body* b = Physics2DAccess::BuiltBody(c))
        h.rigidbody = Handle<Rigidbody2D>(RigidbodyOf(b));
    h.point = point;
    h.normal = normal;
    h.distance = distance;
    h.fraction = fraction;
    return h;
}

// Box2D reports fixtures in the order of its internal tree, which says nothing about the scene.
// Sorting by id makes the answers repeatable and lets callers take the front as the lowest id. The
// pointers must not be null.
void ById(std::vector<Collider2D*>& list) {
    std::sort(list.begin(), list.end(),
              [](Collider2D* a, Collider2D* b) { return a->InstanceId() < b->InstanceId(); });
}

// Every collider holding the point, in collider id order, into `found`.
void CollidersAt(b2World& world, b2Vec2 p, int32_t mask, std::vector<Collider2D*>& found) {
    struct Query : b2QueryCallback {
        b2Vec2 p;
        int32_t mask;
        std::vector<Collider2D*>* found;
        bool ReportFixture(b2Fixture* f) override {
            Collider2D* c = ColliderOf(f);
            // A collider may be built from several fixtures, so one already in the list is not
            // added again.
            if (c && Accepts(*c, *f, mask) && f->TestPoint(p) &&
                std::find(found->begin(), found->end(), c) == found->end())
                found->push_back(c);
            // Returning true asks Box2D for the next fixture; false would end the query at the
            // first one.
            return true;
        }
    } q;
    found.clear();
    q.p = p;
    q.mask = mask;
    q.found = &found;
    b2AABB box;
    // The box only picks candidates and is widened a little around the point; TestPoint makes the
    // exact decision.
    box.lowerBound = p - b2Vec2(b2_linearSlop, b2_linearSlop);
    box.upperBound = p + b2Vec2(b2_linearSlop, b2_linearSlop);
    world.QueryAABB(&q, box);
    ById(found);
}

// All hits of a segment, nearest first; one per collider (its nearest piece). Into `out`.
void CastRay(Vector2 origin, Vector2 direction, float distance, int32_t mask,
             std::vector<RaycastHit2D>& out) {
    // Cleared ahead of the input checks, so a refused ray leaves an empty list and not the hits of
    // an earlier query.
    out.clear();
    b2World& world = Ready();
    if (!Finite(origin) || !Finite(direction) || std::isnan(distance)) {
        Log::Error("Physics2D ray query with a value that is not finite; no hits");
        return;
    }
    World2DState::QueryLists& lists = World2D().query_lists;
    float len = direction.Magnitude();
    // An infinite distance is allowed and cut to the limit here. Without the cap, a zero component
    // of the direction times infinity would make the end point NaN. A NaN distance has to be
    // refused earlier because std::min would hand it through.
    distance = std::min(distance, Physics2DSettings::kMaxQueryDistance);
    // Colliders that hold the origin are hit at once (the library reports no entry for them);
    // a zero direction or length answers with those alone.
    const bool at_point = len == 0 || distance <= 0;
    Vector2 dir = at_point ? Vector2{0, 0} : direction * (1.0f / len);
    CollidersAt(world, ToB2(origin), mask, lists.colliders);
    const Vector2 back = at_point ? Vector2{0, 0} : dir * -1.0f;
    // These go in first with fraction 0, which keeps them ahead of the sorted ray hits. Their
    // normal points back along the ray, or is zero when there is no direction.
    for (Collider2D* c : lists.colliders) out.push_back(HitOf(*c, origin, back, 0, 0));
    if (at_point) return;
    struct Cast : b2RayCastCallback {
        int32_t mask;
        std::vector<World2DState::RayEntry>* hits;
        float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n,
                            float fraction) override {
            Collider2D* c = ColliderOf(f);
            // For Box2D, -1 means to carry on as if this fixture were not there.
            if (!c || !Accepts(*c, *f, mask)) return -1;
            hits->push_back({c, p, n, fraction});
            // Returning 1 leaves the ray at full length, so farther fixtures are reported too.
            // Returning the fraction would shorten the ray and lose them. The reports come in no
            // useful order, hence the sort below.
            return 1;
        }
    } cast;
    cast.mask = mask;
    cast.hits = &lists.ray;
    lists.ray.clear();
    b2Vec2 p1 = ToB2(origin), p2 = ToB2(origin + dir * distance);
    world.RayCast(&cast, p1, p2);
    std::sort(lists.ray.begin(), lists.ray.end(),
              [](const auto& a, const auto& b) { return a.fraction < b.fraction; });
    for (const World2DState::RayEntry& e : lists.ray) {
        bool seen = false;
        // Skips a collider that already holds the origin or was hit nearer by another of its
        // pieces. This relies on the entries being sorted by fraction.
        for (const auto& h : out) seen |= h.collider.Get() == e.collider;
        if (seen) continue;
        // The point is converted back from library units, while the normal is a direction and is
        // copied as it is. Distance is in scene units: fraction 0.25 of a 10 unit ray gives 2.5.
        out.push_back(HitOf(*e.collider, FromB2(e.point), {e.normal.x, e.normal.y},
                            e.fraction * distance, e.fraction));
    }
}

// The first hit of a segment, through the world's own result list.
RaycastHit2D FirstHit(Vector2 origin, Vector2 direction, float distance, int32_t mask) {
    // The hit is returned by value, so the next query may overwrite this list. The front is the
    // nearest hit, or the lowest id among colliders holding the origin; no hit gives a default
    // RaycastHit2D.
    std::vector<RaycastHit2D>& hits = World2D().query_lists.results;
    CastRay(origin, direction, distance, mask, hits);
    return hits.empty() ? RaycastHit2D{} : hits.front();
}

}  // namespace

Vector2 Physics2D::Gravity() {
    return World2D().gravity;
}
void Physics2D::SetGravity(Vector2 g) {
    // A refused value leaves the previous gravity in place.
    if (!Finite(g)) {
        Log::Error("Physics2D gravity is not finite; refused");
        return;
    }
    World2D().gravity = g;
}
bool Physics2D::AutoSimulation() {
    return World2D().auto_simulation;
}
void Physics2D::SetAutoSimulation(bool on) {
    World2D().auto_simulation = on;
}
void Physics2D::Simulate(float dt) {
    EnsureWorld2D();
    Physics2DAccess::Step(dt);
}
float Physics2D::UnitsPerMeter() {
    return World2D().units_per_meter;
}
void Physics2D::SetUnitsPerMeter(float units) {
    // Written as !(units > 0) so that NaN is refused too; units <= 0 would be false for it.
    if (!(units > 0) || !std::isfinite(units)) {
        Log::Error("Physics2D units per metre must be above 0; refused");
        return;
    }
    World2DState& w = World2D();
    // An unchanged scale returns early and spares the rebuild of the whole world.
    if (units == w.units_per_meter) return;
    // Stored before the rebuild, so that what is added again is made with the new value.
    w.units_per_meter = units;
    // Every body and shape is rebuilt at the new scale.
    for (auto& h : std::vector<Handle<Rigidbody2D>>(w.bodies))
        if (Rigidbody2D* rb = h.Get()) {
            Physics2DAccess::RemoveBody(*rb);
            Physics2DAccess::AddBody(*rb);
        }
    // Colliders come after the bodies because their shapes are built on them. Both loops run over
    // a copy of the list, so removing and adding may edit the original without upsetting the
    // iteration.
    for (auto& h : std::vector<Handle<Collider2D>>(w.colliders))
        if (Collider2D* c = h.Get()) {
            Physics2DAccess::RemoveCollider(*c);
            Physics2DAccess::AddCollider(*c);
        }
}
bool Physics2D::QueriesHitTriggers() {
    return World2D().queries_hit_triggers;
}
void Physics2D::SetQueriesHitTriggers(bool on) {
    // Accepts reads the flag for each fixture, so the next query follows it with no rebuild.
    World2D().queries_hit_triggers = on;
}

namespace {
// Refilter makes Box2D judge existing contacts again. Without it, a pair already in contact would
// go on under the old rule.
void RefilterAll() {
    for (auto& h : World2D().colliders)
        if (Collider2D* c = h.Get())
            for (void* f : Physics2DAccess::Fixtures(*c)) static_cast<b2Fixture*>(f)->Refilter();
}
}  // namespace

void Physics2D::IgnoreLayerCollision(int a, int b, bool ignore) {
    // The walk over every collider is made only when SetLayersIgnored returns true.
    if (World2D().rules.SetLayersIgnored(a, b, ignore)) RefilterAll();
}

bool Physics2D::GetIgnoreLayerCollision(int a, int b) {
    return World2D().rules.LayersIgnored(a, b);
}

void Physics2D::IgnoreCollision(Collider2D& a, Collider2D& b, bool ignore) {
    // The rule is stored first because refiltering leads to the rules being asked again. It
    // concerns just this pair, so the fixtures of other colliders are left alone.
    World2D().rules.SetPairIgnored(a.InstanceId(), b.InstanceId(), ignore);
    for (Collider2D* c : {&a, &b})
        for (void* f : Physics2DAccess::Fixtures(*c)) static_cast<b2Fixture*>(f)->Refilter();
}

bool Physics2D::GetIgnoreCollision(const Collider2D& a, const Collider2D& b) {
    return World2D().rules.PairIgnored(a.InstanceId(), b.InstanceId());
}

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t mask) {
    return FirstHit(origin, direction, distance, mask);
}

std::vector<RaycastHit2D> Physics2D::RaycastAll(Vector2 origin, Vector2 direction, float distance,
                                                int32_t mask) {
    std::vector<RaycastHit2D> out;
    CastRay(origin, direction, distance, mask, out);
    return out;
}

size_t Physics2D::RaycastAll(Vector2 origin, Vector2 direction, std::vector<RaycastHit2D>& results,
                             float distance, int32_t mask) {
    // The caller's vector is cleared and refilled, which lets its storage serve again from one
    // call to the next.
    CastRay(origin, direction, distance, mask, results);
    return results.size();
}

std::vector<RaycastHit2D> Physics2D::GetRayIntersectionAll(Vector2 origin, Vector2 direction,
                                                           int32_t mask) {
    std::vector<RaycastHit2D> out;
    // The infinite length is cut to kMaxQueryDistance inside CastRay.
    CastRay(origin, direction, INFINITY, mask, out);
    return out;
}

RaycastHit2D Physics2D::Linecast(Vector2 start, Vector2 end, int32_t mask) {
    Vector2 d = end - start;
    // The difference gives both direction and length, and CastRay normalizes it. From (0,0) to
    // (3,4) the length is 5, so a hit halfway has fraction 0.5 and distance 2.5. Equal ends give
    // length 0 and find only colliders holding that point.
    return FirstHit(start, d, d.Magnitude(), mask);
}

RaycastHit2D Physics2D::CircleCast(Vector2 origin, float radius, Vector2 direction, float distance,
                                   int32_t mask) {
    b2World& world = Ready();
    if (!Finite(origin) || !Finite(direction) || !std::isfinite(radius) || std::isnan(distance)) {
        Log::Error("Physics2D.CircleCast with a value that is not finite; no hit");
        return {};
    }
    // A negative radius is treated as 0.
    radius = std::max(radius, 0.0f);
    float len = direction.Magnitude();
    distance = std::min(distance, Physics2DSettings::kMaxQueryDistance);
    // With no travel the cast becomes an overlap test, and the overlapping collider with the
    // lowest id is the hit, with a zero normal. OverlapCircleAll works in query_lists.colliders,
    // so using query_lists.found for its results does not clash.
    if (len == 0 || distance <= 0) {
        std::vector<Handle<Collider2D>>& hits = World2D().query_lists.found;
        OverlapCircleAll(origin, radius, hits, mask);
        return hits.empty() ? RaycastHit2D{} : HitOf(*hits.front(), origin, {0, 0}, 0, 0);
    }
    Vector2 dir = direction * (1.0f / len);
    b2CircleShape circle;
    circle.m_radius = ToPhysics(radius);
    b2Vec2 start = ToB2(origin), travel = ToB2(dir * distance);
    struct Query : b2QueryCallback {
        std::vector<b2Fixture*> found;
        bool ReportFixture(b2Fixture* f) override {
            // Candidates are only collected here; the exact cast follows once the tree query is
            // over.
            found.push_back(f);
            return true;
        }
    } q;
    b2AABB box;
    b2Vec2 end = start + travel;
    // The box covers the circle along its whole path: from (0,0) with travel (4,0) and radius 1 it
    // spans (-1,-1) to (5,1).
    box.lowerBound = b2Min(start, end) - b2Vec2(circle.m_radius, circle.m_radius);
    box.upperBound = b2Max(start, end) + b2Vec2(circle.m_radius, circle.m_radius);
    world.QueryAABB(&q, box);
    RaycastHit2D best;
    // A cast reports lambda from 0 to 1, so starting at 2 lets the first hit win.
    float best_lambda = 2;
    for (b2Fixture* f : q.found) {
        Collider2D* c = ColliderOf(f);
        if (!c || !Accepts(*c, *f, mask)) continue;
        // A chain shape has one child per edge, and each has to be cast against separately.
        for (int child = 0; child < f->GetShape()->GetChildCount(); ++child) {
            b2ShapeCastInput in;
            in.proxyA.Set(f->GetShape(), child);
            in.proxyB.Set(&circle, 0);
            in.transformA = f->GetBody()->GetTransform();
            in.transformB.Set(start, 0);
            // Only the circle moves and the fixture stands still, so lambda is the share of the
            // circle's travel.
            in.translationB = travel;
            b2ShapeCastOutput out;
            if (!b2ShapeCast(&out, &in)) continue;
            // The smallest lambda wins. On a tie the lower collider id does, so the result does
            // not depend on the order in which the tree reported the fixtures.
            bool better =
                out.lambda < best_lambda || (out.lambda == best_lambda && best.collider &&
                                             c->InstanceId() < best.collider->InstanceId());
            if (!better) continue;
            best_lambda = out.lambda;
            // The distance is how far the circle's centre has moved, not how far the contact point
            // is from the origin: lambda 0.25 over 8 units gives 2.
            best = HitOf(*c, FromB2(out.point), {out.normal.x, out.normal.y}, out.lambda * distance,
                         out.lambda);
        }
    }
    return best;
}

std::vector<Handle<Collider2D>> Physics2D::OverlapCircleAll(Vector2 center, float radius,
                                                            int32_t mask) {
    std::vector<Handle<Collider2D>> out;
    OverlapCircleAll(center, radius, out, mask);
    return out;
}

size_t Physics2D::OverlapCircleAll(Vector2 center, float radius,
                                   std::vector<Handle<Collider2D>>& results, int32_t mask) {
    // Emptied before the checks, so a refused call leaves no old results behind.
    results.clear();
    b2World& world = Ready();
    if (!Finite(center) || !std::isfinite(radius)) {
        Log::Error("Physics2D.OverlapCircleAll with a value that is not finite; nothing found");
        return 0;
    }
    b2CircleShape circle;
    circle.m_radius = ToPhysics(std::max(radius, 0.0f));
    b2Transform at;
    at.Set(ToB2(center), 0);
    World2DState::QueryLists& lists = World2D().query_lists;
    // Each collider once, when one of its pieces overlaps the circle.
    struct Query : b2QueryCallback {
        const b2CircleShape* circle;
        const b2Transform* at;
        int32_t mask;
        std::vector<Collider2D*>* hits;
        bool ReportFixture(b2Fixture* f) override {
            Collider2D* c = ColliderOf(f);
            // A collider already found is passed over before the costlier overlap test, and true
            // keeps the query going.
            if (!c || !Accepts(*c, *f, mask) ||
                std::find(hits->begin(), hits->end(), c) != hits->end())
                return true;
            for (int child = 0; child < f->GetShape()->GetChildCount(); ++child)
                if (b2TestOverlap(circle, 0, f->GetShape(), child, *at,
                                  f->GetBody()->GetTransform())) {
                    hits->push_back(c);
                    break;
                }
            return true;
        }
    } q;
    q.circle = &circle;
    q.at = &at;
    q.mask = mask;
    q.hits = &lists.colliders;
    lists.colliders.clear();
    b2AABB box;
    circle.ComputeAABB(&box, at, 0);
    world.QueryAABB(&q, box);
    ById(lists.colliders);
    results.assign(lists.colliders.begin(), lists.colliders.end());
    return results.size();
}

Handle<Collider2D> Physics2D::OverlapPoint(Vector2 point, int32_t mask) {
    b2World& world = Ready();
    // A point that is not finite gives an empty handle, without a log entry.
    if (!Finite(point)) return {};
    std::vector<Collider2D*>& found = World2D().query_lists.colliders;
    CollidersAt(world, ToB2(point), mask, found);
    // When several colliders hold the point, the one with the lowest id is returned.
    return found.empty() ? Handle<Collider2D>{} : Handle<Collider2D>(found.front());
}

}  // namespace engine

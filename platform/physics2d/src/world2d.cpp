// The 2D world step: transforms pushed into Box2D, shapes and joints built, the step, poses
// written back, and the contact calls of the step delivered after it.
#include "world2d.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include <engine/engine.h>
#include <engine/log.h>
#include <engine/receivers.h>
#include <engine/scene_object.h>

#include "physics2d/collision2d.h"
#include "physics2d/physics2d.h"
#include "touching2d.h"

namespace engine {
namespace {

constexpr float kRadToDeg = 57.29577951308232f;
constexpr float kDegToRad = 0.017453292519943295f;

void ResetWorld2D() {
    Physics2DAccess::ReadAllContacts();
    World2DState& w = World2D();
    w.world.reset();
    const uint64_t bodies_version = w.bodies_version;
    w = World2DState();
    w.bodies_version = bodies_version + 1;  // never repeats, so no remembered body outlives a run
}

void FixedStepHook(double dt) {
    World2DState& w = World2D();
    if (w.auto_simulation) Physics2DAccess::Step(static_cast<float>(dt));
}

bool Finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float AngleOf(const Transform& t) {
    return t.Rotation().EulerAngles().z * kDegToRad;
}

b2BodyType TypeOf(RigidbodyType2D t) {
    switch (t) {
        case RigidbodyType2D::Kinematic:
            return b2_kinematicBody;
        case RigidbodyType2D::Static:
            return b2_staticBody;
        default:
            return b2_dynamicBody;
    }
}

float Clamped(float v, const char* what, const Component& c) {
    if (std::isfinite(v) && v > 0) return v;
    Log::Warning(std::string(what) + " of " + c.TypeName() + " on '" + c.Name() +
                 "' must be above 0; using a tiny size instead");
    // The smallest size the library keeps as a shape.
    return 4 * b2_linearSlop * World2D().units_per_meter;
}

}  // namespace

Rigidbody2D* EnabledBodyOn(const SceneObject& object, bool built) {
    Rigidbody2D* found = nullptr;
    object.AnyComponent([&](Component& c) {
        if (!detail::Implements<Rigidbody2D>(c)) return false;
        auto* body = static_cast<Rigidbody2D*>(&c);
        if (!body->Enabled() || (built && !Physics2DAccess::BodyOf(*body))) return false;
        found = body;
        return true;
    });
    return found;
}

World2DState& World2D() {
    static World2DState* state = [] {
        Engine::RegisterModuleReset(&ResetWorld2D);
        return new World2DState();
    }();
    return *state;
}

b2World& EnsureWorld2D() {
    World2DState& w = World2D();
    if (!w.world) {
        w.world = std::make_unique<b2World>(b2Vec2(w.gravity.x, w.gravity.y));
        w.world->SetContactFilter(&w.filter);
        w.touching = std::make_shared<Touching2D>();
        w.world->SetContactListener(w.touching.get());
        b2BodyDef def;
        w.ground = w.world->CreateBody(&def);
    }
    if (w.hook_id == 0) w.hook_id = Engine::AddHook(FramePoint::FixedStep, &FixedStepHook);
    return *w.world;
}

bool World2DFilter::ShouldCollide(b2Fixture* fa, b2Fixture* fb) {
    Collider2D* a = ColliderOf(fa);
    Collider2D* b = ColliderOf(fb);
    if (!a || !b || a == b) return false;
    const World2DState& w = World2D();
    int la = a->Owner().Layer(), lb = b->Owner().Layer();
    if (!w.rules.LayersCollide(la, lb)) return false;
    return !w.rules.PairIgnored(a->InstanceId(), b->InstanceId());
}

// ---- registration ----

// The lists keep their order (it is the order bodies and fixtures are built in): a removed entry
// is emptied where it is and the list compacted at the next sync. Once built, bodies are kept
// ordered by their objects' depth (see OrderBodies).
template <class T>
void Physics2DAccess::Enlist(std::vector<Handle<T>>& list, T& item) {
    item.list_index_ = list.size();
    list.emplace_back(&item);
}

template <class T>
void Physics2DAccess::Delist(std::vector<Handle<T>>& list, T& item, size_t& removed) {
    size_t i = item.list_index_;
    if (i == SIZE_MAX) return;  // not listed (a switched-off component is destroyed, too)
    item.list_index_ = SIZE_MAX;
    if (i >= list.size() || list[i] != &item) return;  // not in this list (a world reset since)
    list[i].Reset();
    ++removed;
}

void Physics2DAccess::CompactLists() {
    World2DState& w = World2D();
    auto compact = [](auto& list, size_t& removed) {
        if (removed == 0) return;
        size_t out = 0;
        for (size_t i = 0; i < list.size(); ++i)
            if (auto* item = list[i].Get()) {
                item->list_index_ = out;
                list[out++] = list[i];
            }
        list.resize(out);
        removed = 0;
    };
    compact(w.bodies, w.removed_bodies);
    compact(w.colliders, w.removed_colliders);
    compact(w.joints, w.removed_joints);
}

void Physics2DAccess::OrderBodies() {
    World2DState& w = World2D();
    w.depths_changed = false;
    auto shallower = [](const Handle<Rigidbody2D>& a, const Handle<Rigidbody2D>& b) {
        const Rigidbody2D* ra = a.Get();
        const Rigidbody2D* rb = b.Get();
        return (ra ? ra->depth_ : 0) < (rb ? rb->depth_ : 0);
    };
    if (std::is_sorted(w.bodies.begin(), w.bodies.end(), shallower)) return;
    std::stable_sort(w.bodies.begin(), w.bodies.end(), shallower);
    for (size_t i = 0; i < w.bodies.size(); ++i)
        if (Rigidbody2D* rb = w.bodies[i].Get()) rb->list_index_ = i;
}

uint64_t Physics2DAccess::Placements() {
    World2DState& w = World2D();
    // Reading the counter takes a value of its own, so "nothing since" is exactly one more.
    const uint64_t now = detail::NextTransformStamp();
    if (now != w.placements_probe + 1) ++w.placements;
    w.placements_probe = now;
    return w.placements;
}

World2DState::CollidersSeen Physics2DAccess::CollidersNow() {
    const World2DState& w = World2D();
    return {w.bodies_version, w.colliders_version, Placements()};
}

bool Physics2DAccess::QueriesCurrent() {
    const World2DState& w = World2D();
    return w.world && w.unsimulated_bodies == 0 && w.queries_seen == CollidersNow();
}

void Physics2DAccess::MarkColliderChanged(Collider2D& c) {
    ++c.version_;
    ++World2D().colliders_version;
}

void Physics2DAccess::AddBody(Rigidbody2D& body) {
    EnsureWorld2D();
    Enlist(World2D().bodies, body);
    ++World2D().bodies_version;
}

void Physics2DAccess::AddCollider(Collider2D& c) {
    EnsureWorld2D();
    Enlist(World2D().colliders, c);
    ++World2D().colliders_version;
}

void Physics2DAccess::AddJoint(Joint2D& j) {
    EnsureWorld2D();
    j.own_body_version_ = 0;
    Enlist(World2D().joints, j);
}

namespace {
void DropFixtures(Collider2D& c, std::vector<void*>& fixtures, bool destroy) {
    if (destroy)
        for (void* f : fixtures) {
            auto* fixture = static_cast<b2Fixture*>(f);
            fixture->GetBody()->DestroyFixture(fixture);
        }
    fixtures.clear();
    (void)c;
}
}  // namespace

void Physics2DAccess::RemoveCollider(Collider2D& c) {
    ReadAllContacts();
    World2DState& w = World2D();
    if (w.world) {
        DropFixtures(c, c.fixtures_, true);
        if (c.owns_static_body_ && c.built_body_)
            w.world->DestroyBody(static_cast<b2Body*>(c.built_body_));
    }
    c.fixtures_.clear();
    c.built_body_ = nullptr;
    c.owns_static_body_ = false;
    c.built_version_ = 0;
    ++w.colliders_version;
    Delist(w.colliders, c, w.removed_colliders);
}

void Physics2DAccess::RemoveJoint(Joint2D& j) {
    ReadAllContacts();
    World2DState& w = World2D();
    if (w.world && j.joint_) w.world->DestroyJoint(static_cast<b2Joint*>(j.joint_));
    j.joint_ = nullptr;
    Delist(w.joints, j, w.removed_joints);
}

void Physics2DAccess::RemoveBody(Rigidbody2D& body) {
    ReadAllContacts();
    World2DState& w = World2D();
    auto* b = static_cast<b2Body*>(body.body_);
    if (w.world && b) {
        // Fixtures and joints go with the body; forget them first. The body's own lists find
        // them, and the few colliders built on a body without fixtures are kept aside.
        auto forget = [b](Collider2D& c) {
            if (c.built_body_ != b) return;
            c.fixtures_.clear();
            c.built_body_ = nullptr;
            c.built_version_ = 0;
        };
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
            if (Collider2D* c = ColliderOf(f)) forget(*c);
        std::erase_if(w.empty_on_bodies, [&](const Handle<Collider2D>& h) {
            Collider2D* c = h.Get();
            if (c) forget(*c);
            return !c || !c->built_body_ || !c->fixtures_.empty();
        });
        for (b2JointEdge* e = b->GetJointList(); e; e = e->next)
            if (auto* j = reinterpret_cast<Joint2D*>(e->joint->GetUserData().pointer)) {
                j->joint_ = nullptr;
                j->built_a_ = j->built_b_ = nullptr;
            }
        w.world->DestroyBody(b);
    }
    body.body_ = nullptr;
    ++w.bodies_version;
    Delist(w.bodies, body, w.removed_bodies);
}

// ---- sync ----

namespace {

// Builds the collider's fixtures on body b, shape points taken through the collider's world
// placement into the body's frame.
void BuildFixtures(Collider2D& c, b2Body* b, std::vector<void*>& out) {
    const Transform& t = c.Owner().GetTransform();
    const b2Transform& xf = b->GetTransform();
    auto to_body = [&](Vector2 local) {
        Vector3 world = t.TransformPoint({local.x, local.y, 0});
        return b2MulT(xf, b2Vec2(ToPhysics(world.x), ToPhysics(world.y)));
    };
    Vector3 s = t.WorldScale();
    float scale = std::max(std::fabs(s.x), std::fabs(s.y));

    b2FixtureDef def;
    def.isSensor = c.isTrigger;
    def.friction = c.sharedMaterial.friction;
    def.restitution = c.sharedMaterial.bounciness;
    def.density = std::max(0.0f, c.density);
    def.userData.pointer = reinterpret_cast<uintptr_t>(&c);
    auto add = [&](const b2Shape& shape) {
        def.shape = &shape;
        out.push_back(b->CreateFixture(&def));
    };
    auto polygon = [&](const std::vector<Vector2>& pts, float radius) {
        b2Vec2 v[b2_maxPolygonVertices];
        int n = 0;
        for (const Vector2& p : pts) v[n++] = to_body(p);
        // Skip slivers the library cannot hull (it welds points closer than half a slop).
        for (int i = 0; i < n; ++i)
            for (int k = i + 1; k < n; ++k)
                if (b2DistanceSquared(v[i], v[k]) < b2_linearSlop * b2_linearSlop) return;
        float area = 0;
        for (int i = 0; i < n; ++i) area += b2Cross(v[i], v[(i + 1) % n]);
        if (std::fabs(area) < 4 * b2_linearSlop * b2_linearSlop) return;
        b2PolygonShape shape;
        shape.Set(v, n);
        shape.m_radius = radius;
        add(shape);
    };
    auto circle = [&](Vector2 center, float radius) {
        b2CircleShape shape;
        shape.m_p = to_body(center);
        shape.m_radius = ToPhysics(radius * scale);
        add(shape);
    };

    if (auto* box = dynamic_cast<BoxCollider2D*>(&c)) {
        float w = Clamped(box->size.x, "size.x", c) / 2, h = Clamped(box->size.y, "size.y", c) / 2;
        Vector2 o = c.offset;
        polygon({{o.x - w, o.y - h}, {o.x + w, o.y - h}, {o.x + w, o.y + h}, {o.x - w, o.y + h}},
                ToPhysics(std::max(0.0f, box->edgeRadius) * scale));
    } else if (auto* ball = dynamic_cast<CircleCollider2D*>(&c)) {
        circle(c.offset, Clamped(ball->radius, "radius", c));
    } else if (auto* cap = dynamic_cast<CapsuleCollider2D*>(&c)) {
        float w = Clamped(cap->size.x, "size.x", c), h = Clamped(cap->size.y, "size.y", c);
        bool vertical = cap->direction == CapsuleDirection2D::Vertical;
        float r = (vertical ? w : h) / 2;
        float half = std::max(0.0f, (vertical ? h : w) / 2 - r);
        Vector2 axis = vertical ? Vector2{0, half} : Vector2{half, 0};
        circle(c.offset + axis, r);
        circle(c.offset - axis, r);
        if (half > 0) {
            Vector2 o = c.offset;
            float hx = vertical ? r : half, hy = vertical ? half : r;
            polygon({{o.x - hx, o.y - hy},
                     {o.x + hx, o.y - hy},
                     {o.x + hx, o.y + hy},
                     {o.x - hx, o.y + hy}},
                    0);
        }
    } else if (auto* edge = dynamic_cast<EdgeCollider2D*>(&c)) {
        if (edge->points.size() < 2 || edge->points.size() > Physics2DSettings::kMaxOutlinePoints) {
            Log::Error("EdgeCollider2D on '" + c.Name() +
                       "' needs 2 to 4096 points; the collider is empty");
            return;
        }
        for (size_t i = 0; i + 1 < edge->points.size(); ++i) {
            b2Vec2 a = to_body(edge->points[i] + c.offset);
            b2Vec2 z = to_body(edge->points[i + 1] + c.offset);
            if (b2DistanceSquared(a, z) <= b2_linearSlop * b2_linearSlop) continue;
            b2EdgeShape shape;
            shape.SetTwoSided(a, z);
            add(shape);
        }
    } else if (auto* poly = dynamic_cast<PolygonCollider2D*>(&c)) {
        std::vector<Vector2> pts;
        pts.reserve(poly->points.size());
        for (const Vector2& p : poly->points) pts.push_back(p + c.offset);
        std::string error;
        auto pieces = SplitOutline(pts, &error);
        if (pieces.empty()) {
            Log::Error("PolygonCollider2D on '" + c.Name() + "': " + error +
                       "; the collider is empty");
            return;
        }
        for (const auto& piece : pieces) polygon(piece, 0);
    }
}

}  // namespace

void Physics2DAccess::ShowPose(Rigidbody2D& rb, const b2Body& b, bool shown) {
    rb.shown_x_ = b.GetPosition().x;
    rb.shown_y_ = b.GetPosition().y;
    rb.shown_angle_ = b.GetAngle();
    rb.pose_shown_ = shown;
}

void Physics2DAccess::SyncBody(Rigidbody2D& rb, b2World& world, bool placements_unchanged) {
    auto* b = static_cast<b2Body*>(rb.body_);
    if (!b || !placements_unchanged) {
        const Transform& t = rb.Owner().GetTransform();
        // The hierarchy stamp and the object's depth in one walk up.
        uint64_t stamp = t.ChangeStamp();
        uint32_t depth = 0;
        for (const SceneObject* o = rb.Owner().ParentPtr(); o; o = o->ParentPtr(), ++depth)
            stamp = std::max(stamp, o->GetTransform().ChangeStamp());
        // A new body may sit above bodies listed before it.
        if (depth != rb.depth_ || !b) {
            rb.depth_ = depth;
            World2D().depths_changed = true;
        }
        if (!b || stamp > rb.stamp_seen_) {
            Vector3 p = t.Position();
            const bool finite = Finite(p);
            if (!finite)
                Log::Error("Rigidbody2D on '" + rb.Name() +
                           "' has a position that is not finite; not moved");
            rb.stamp_seen_ = stamp;
            if (!b) {
                b2BodyDef def;
                def.position = finite ? b2Vec2(ToPhysics(p.x), ToPhysics(p.y)) : b2Vec2(0, 0);
                def.angle = AngleOf(t);
                def.type = TypeOf(rb.bodyType);
                def.userData.pointer = reinterpret_cast<uintptr_t>(&rb);
                b = world.CreateBody(&def);
                rb.body_ = b;
                ++World2D().bodies_version;
            } else if (finite) {
                b->SetTransform({ToPhysics(p.x), ToPhysics(p.y)}, AngleOf(t));
                b->SetAwake(true);
            }
            ShowPose(rb, *b, finite);
        }
    }
    // Fields are plain members: compared with what the library body holds, set when different.
    if (b->GetType() != TypeOf(rb.bodyType)) b->SetType(TypeOf(rb.bodyType));
    if (b->GetGravityScale() != rb.gravityScale) b->SetGravityScale(rb.gravityScale);
    if (b->IsFixedRotation() != rb.freezeRotation) b->SetFixedRotation(rb.freezeRotation);
    if (b->IsEnabled() != rb.simulated) b->SetEnabled(rb.simulated);
}

// The body a collider joins: the nearest enabled Rigidbody2D with a library body on its object
// or an ancestor.
Rigidbody2D* Physics2DAccess::BodyFor(Collider2D& c, uint64_t hierarchy_stamp) {
    const uint64_t version = World2D().bodies_version;
    if (c.body_for_version_ == version && c.body_for_stamp_ == hierarchy_stamp)
        return c.body_for_.Get();
    Rigidbody2D* found = nullptr;
    for (const SceneObject* o = &c.Owner(); o && !found; o = o->ParentPtr())
        found = EnabledBodyOn(*o, true);
    c.body_for_ = Handle<Rigidbody2D>(found);
    c.body_for_version_ = version;
    c.body_for_stamp_ = hierarchy_stamp;
    return found;
}

void Physics2DAccess::Refilter(Collider2D& c) {
    if (c.seen_trigger_ != c.isTrigger) {
        c.seen_trigger_ = c.isTrigger;
        ++World2D().trigger_flips;
    }
    if (c.built_layer_ == c.Owner().Layer()) return;
    for (void* f : c.fixtures_) static_cast<b2Fixture*>(f)->Refilter();
    c.built_layer_ = c.Owner().Layer();
}

void Physics2DAccess::SyncCollider(Collider2D& c, b2World& world) {
    const uint64_t hierarchy_stamp = c.Owner().GetTransform().HierarchyChangeStamp();
    Rigidbody2D* rb = BodyFor(c, hierarchy_stamp);
    b2Body* target = rb ? BodyOf(*rb) : nullptr;
    const SceneObject* anchor = rb ? &rb->Owner() : nullptr;
    uint64_t stamp;
    if (rb && &c.Owner() == anchor) {
        // On the body's own object only a scale change reshapes; moves are the body's.
        Vector3 s = c.Owner().GetTransform().WorldScale();
        stamp = uint64_t{std::bit_cast<uint32_t>(s.x)} << 32 | std::bit_cast<uint32_t>(s.y);
    } else if (rb) {
        stamp = RelativeChangeStamp(c.Owner(), anchor);
    } else {
        stamp = hierarchy_stamp;
    }
    bool same_target = rb ? (c.built_body_ == target && !c.owns_static_body_)
                          : (c.owns_static_body_ && c.built_body_);
    if (same_target && c.built_version_ == c.version_ && c.built_stamp_ == stamp) {
        Refilter(c);
        return;
    }
    for (void* f : c.fixtures_) {
        auto* fixture = static_cast<b2Fixture*>(f);
        fixture->GetBody()->DestroyFixture(fixture);
    }
    c.fixtures_.clear();
    if (c.owns_static_body_ && c.built_body_)
        world.DestroyBody(static_cast<b2Body*>(c.built_body_));
    c.owns_static_body_ = false;
    c.built_body_ = nullptr;
    c.built_version_ = c.version_;
    c.built_stamp_ = stamp;
    c.built_layer_ = c.Owner().Layer();
    c.seen_trigger_ = c.isTrigger;  // the pairs begin again, with the new kind
    if (!target) {
        const Transform& t = c.Owner().GetTransform();
        Vector3 p = t.Position();
        if (!Finite(p)) {
            Log::Error("collider '" + c.Name() + "' has a position that is not finite; left out");
            return;
        }
        b2BodyDef def;
        def.type = b2_staticBody;
        def.position = {ToPhysics(p.x), ToPhysics(p.y)};
        def.angle = AngleOf(t);
        target = world.CreateBody(&def);
        c.owns_static_body_ = true;
    }
    c.built_body_ = target;
    if (rb) rb->mass_dirty_ = true;
    BuildFixtures(c, target, c.fixtures_);
    if (rb && c.fixtures_.empty()) World2D().empty_on_bodies.emplace_back(&c);
}

void Physics2DAccess::SyncJoint(Joint2D& j, b2World& world) {
    auto* hinge = detail::Implements<HingeJoint2D>(j) ? static_cast<HingeJoint2D*>(&j) : nullptr;
    // The object's first body stays the first while no body joins or leaves the world (a body
    // that is destroyed or switched on or off does either).
    const uint64_t version = World2D().bodies_version;
    if (j.own_body_version_ != version) {
        j.own_body_ = j.Owner().GetComponent<Rigidbody2D>();
        j.own_body_version_ = version;
    }
    Rigidbody2D* own = j.own_body_.Get();
    b2Body* a = own ? BodyOf(*own) : nullptr;
    Rigidbody2D* other = j.connectedBody.Get();
    b2Body* b = other ? BodyOf(*other) : World2D().ground;
    if (!hinge || !a || !b || a == b) {
        if (j.joint_) world.DestroyJoint(static_cast<b2Joint*>(j.joint_));
        j.joint_ = nullptr;
        return;
    }
    if (j.joint_ && j.built_a_ == a && j.built_b_ == b) return;
    if (j.joint_) world.DestroyJoint(static_cast<b2Joint*>(j.joint_));
    Vector3 world_anchor =
        j.Owner().GetTransform().TransformPoint({hinge->anchor.x, hinge->anchor.y, 0});
    b2RevoluteJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    def.localAnchorA = a->GetLocalPoint({ToPhysics(world_anchor.x), ToPhysics(world_anchor.y)});
    if (hinge->autoConfigureConnectedAnchor) {
        def.localAnchorB = b->GetLocalPoint({ToPhysics(world_anchor.x), ToPhysics(world_anchor.y)});
        Vector2 local = FromB2(def.localAnchorB);
        hinge->connectedAnchor = other ? local : Vector2{world_anchor.x, world_anchor.y};
    } else if (other) {
        Vector3 w = other->Owner().GetTransform().TransformPoint(
            {hinge->connectedAnchor.x, hinge->connectedAnchor.y, 0});
        def.localAnchorB = b->GetLocalPoint({ToPhysics(w.x), ToPhysics(w.y)});
    } else {
        def.localAnchorB = ToB2(hinge->connectedAnchor);
    }
    def.referenceAngle = b->GetAngle() - a->GetAngle();
    def.userData.pointer = reinterpret_cast<uintptr_t>(&j);
    j.joint_ = world.CreateJoint(&def);
    j.built_a_ = a;
    j.built_b_ = b;
}

void Physics2DAccess::Sync() {
    ReadAllContacts();
    World2DState& w = World2D();
    b2World& world = EnsureWorld2D();
    CompactLists();
    // By index: nothing below removes entries, and what joins meanwhile is visited too.
    const uint64_t placements = Placements();
    const bool placements_unchanged =
        w.bodies_seen_version == w.bodies_version && w.bodies_seen_placements == placements;
    size_t unsimulated = 0;
    for (size_t i = 0; i < w.bodies.size(); ++i)
        if (Rigidbody2D* rb = w.bodies[i].Get()) {
            SyncBody(*rb, world, placements_unchanged);
            unsimulated += !rb->simulated;
        }
    if (w.depths_changed) OrderBodies();
    w.unsimulated_bodies = unsimulated;
    w.bodies_seen_version = w.bodies_version;
    w.bodies_seen_placements = placements;
    // A collider's shape and body change only with what these counters count: with none of them
    // moved since the last walk, every collider is as built but for its object's layer.
    if (w.colliders_seen != CollidersNow()) {
        for (size_t i = 0; i < w.colliders.size(); ++i)
            if (Collider2D* c = w.colliders[i].Get()) SyncCollider(*c, world);
        w.colliders_seen = CollidersNow();
    } else {
        for (size_t i = 0; i < w.colliders.size(); ++i)
            if (Collider2D* c = w.colliders[i].Get()) Refilter(*c);
    }
    // Mass as set on the body, whatever the shapes' densities.
    for (auto& h : w.bodies) {
        Rigidbody2D* rb = h.Get();
        b2Body* b = rb ? BodyOf(*rb) : nullptr;
        if (!b || b->GetType() != b2_dynamicBody) continue;
        float mass = rb->mass > 0 && std::isfinite(rb->mass) ? rb->mass : 1.0f;
        // The library resets the mass itself when fixtures or the type change; until then the
        // mass set here stands.
        if (!rb->mass_dirty_ && b->GetMass() == mass) continue;
        rb->mass_dirty_ = false;
        b->ResetMassData();
        b2MassData md;
        b->GetMassData(&md);
        if (md.mass > 0) md.I *= mass / md.mass;
        md.mass = mass;
        b->SetMassData(&md);
    }
    for (size_t i = 0; i < w.joints.size(); ++i)
        if (Joint2D* j = w.joints[i].Get()) SyncJoint(*j, world);
    w.queries_seen = CollidersNow();
}

// ---- step ----

void Physics2DAccess::ApplyBodyInputs(Rigidbody2D& rb, float /*dt*/) {
    b2Body* b = BodyOf(rb);
    if (!b) return;
    if (rb.velocity_set_) {
        b->SetLinearVelocity(ToB2(rb.velocity_));
        b->SetAngularVelocity(rb.angular_velocity_ * kDegToRad);
        rb.velocity_set_ = false;
    }
    if (b->GetType() == b2_dynamicBody) {
        if (rb.pending_impulse_.x != 0 || rb.pending_impulse_.y != 0)
            b->ApplyLinearImpulseToCenter(ToB2(rb.pending_impulse_), true);
        if (rb.pending_force_.x != 0 || rb.pending_force_.y != 0)
            b->ApplyForceToCenter(ToB2(rb.pending_force_), true);
        if (rb.pending_torque_ != 0) b->ApplyTorque(rb.pending_torque_, true);
        // The library integrates forces and then damps as v <- v / (1 + drag * dt).
        b->SetLinearDamping(std::max(0.0f, rb.drag));
        b->SetAngularDamping(std::max(0.0f, rb.angularDrag));
        // Setting a velocity restarts the library's sleep timer, so only a freeze sets it:
        // otherwise a settled body would never fall asleep.
        if (rb.freezePositionX || rb.freezePositionY) {
            b2Vec2 v = b->GetLinearVelocity();
            if (rb.freezePositionX) v.x = 0;
            if (rb.freezePositionY) v.y = 0;
            b->SetLinearVelocity(v);
        }
    }
    rb.pending_force_ = {};
    rb.pending_impulse_ = {};
    rb.pending_torque_ = 0;
}

uint64_t Physics2DAccess::ParentsSeen::ParentStamp(const Transform* p) {
    if (p != parent || !stamp_current) {
        const uint64_t s = p->HierarchyChangeStamp();
        if (p != parent || s != stamp) placement = false;
        parent = p;
        stamp = s;
        stamp_current = true;
    }
    return stamp;
}

void Physics2DAccess::ParentsSeen::ReadPlacement() {
    if (placement) return;
    rotation = parent->Rotation();
    to_world = parent->LocalToWorldMatrix();
    to_local = parent->WorldToLocalMatrix();
    placement = true;
}

void Physics2DAccess::WriteBack(Rigidbody2D& rb, const b2Vec2& pre, ParentsSeen& seen) {
    b2Body* b = BodyOf(rb);
    if (!b || b->GetType() == b2_staticBody) return;
    b2Vec2 p = b->GetPosition();
    if (rb.freezePositionX || rb.freezePositionY) {
        if (rb.freezePositionX) p.x = pre.x;
        if (rb.freezePositionY) p.y = pre.y;
        b2Vec2 v = b->GetLinearVelocity();
        if (rb.freezePositionX) v.x = 0;
        if (rb.freezePositionY) v.y = 0;
        b->SetTransform(p, b->GetAngle());
        b->SetLinearVelocity(v);
    }
    rb.velocity_ = FromB2(b->GetLinearVelocity());
    rb.angular_velocity_ = b->GetAngularVelocity() * kRadToDeg;
    const float angle = b->GetAngle();
    Transform& t = rb.Owner().GetTransform();
    // A body the step left where the transform shows it (asleep, or at rest) writes nothing.
    if (rb.pose_shown_ && p.x == rb.shown_x_ && p.y == rb.shown_y_ && angle == rb.shown_angle_ &&
        seen.StampOf(t) == rb.stamp_seen_)
        return;
    // The world rotation with the library's angle about z; a turn about z alone keeps x and y
    // at 0, so it needs no Euler round trip.
    const float degrees = angle * kRadToDeg;
    auto turned = [degrees](const Quaternion& r) {
        if (r.x == 0 && r.y == 0) return Quaternion::AngleAxis(degrees, Vector3::Forward());
        Vector3 e = r.EulerAngles();
        return Quaternion::Euler(e.x, e.y, degrees);
    };
    // What SetPosition and SetRotation do, with the parent's placement looked up once for the
    // bodies sharing it and one change stamp.
    const Vector3 world{FromPhysics(p.x), FromPhysics(p.y), 0};
    if (const Transform* parent = t.Parent()) {
        seen.ParentStamp(parent);
        seen.ReadPlacement();
        const Quaternion& parent_rotation = seen.rotation;
        const float z = seen.to_world.MultiplyPoint(t.LocalPosition()).z;
        const Quaternion r = (parent_rotation * t.LocalRotation()).Normalized();
        t.SetLocalPositionAndRotation(seen.to_local.MultiplyPoint({world.x, world.y, z}),
                                      parent_rotation.Inverse() * turned(r));
    } else {
        t.SetLocalPositionAndRotation({world.x, world.y, t.LocalPosition().z},
                                      turned(t.LocalRotation()));
    }
    seen.Wrote();
    // Its stamp is the newest of all, so it is its hierarchy stamp too.
    rb.stamp_seen_ = t.ChangeStamp();
    ShowPose(rb, *b, true);
}

void Physics2DAccess::CheckJoint(Joint2D& j, float dt) {
    auto* joint = static_cast<b2Joint*>(j.joint_);
    if (!joint || dt <= 0) return;
    b2Vec2 f = joint->GetReactionForce(1.0f / dt);
    j.reaction_force_ = FromPhysics(f.Length());
    if (j.reaction_force_ <= j.breakForce) return;
    World2D().world->DestroyJoint(joint);
    j.joint_ = nullptr;
    Handle<Joint2D> self(&j);
    DeliverTo<JointBreakReceiver2D>(j.Owner(), [&](JointBreakReceiver2D& r) {
        if (Joint2D* live = self.Get()) r.OnJointBreak2D(*live);
    });
    if (self) Destroy(ComponentHandle(self));
}

void Physics2DAccess::ReadContacts(const Pair2D& pair) {
    for (const Pair2D::Part& part : pair.parts) {
        b2WorldManifold wm;
        part.contact->GetWorldManifold(&wm);
        const b2Manifold* m = part.contact->GetManifold();
        pair.normal = part.flip ? -wm.normal : wm.normal;
        for (int i = 0; i < m->pointCount; ++i) {
            pair.points.push_back(wm.points[i]);
            pair.impulses.push_back(m->points[i].normalImpulse);
        }
    }
    pair.parts.clear();
}

void Physics2DAccess::ReadAllContacts() {
    World2DState& w = World2D();
    auto& unread = w.unread;
    if (w.touching) w.touching->SaveBeforeChange(unread);
    for (const Pair2D* pair : unread) ReadContacts(*pair);
    unread.clear();
}

Collision2D Contacts2D::MakeRecord(const Pair2D& pair, bool for_a, bool with_contacts,
                                   const Handle<Rigidbody2D>* self_body) {
    Collision2D r;
    const Handle<Collider2D>& self = for_a ? pair.a : pair.b;
    const Handle<Collider2D>& other = for_a ? pair.b : pair.a;
    r.collider = other;
    r.otherCollider = self;
    if (Collider2D* o = other.Get()) {
        r.rigidbody = o->AttachedRigidbody();
        r.gameObject = r.rigidbody ? r.rigidbody->OwnerHandle() : o->OwnerHandle();
    }
    if (self_body)
        r.otherRigidbody = *self_body;
    else if (Collider2D* s = self.Get())
        r.otherRigidbody = s->AttachedRigidbody();
    Vector2 vo = r.rigidbody ? r.rigidbody->Velocity() : Vector2{};
    Vector2 vs = r.otherRigidbody ? r.otherRigidbody->Velocity() : Vector2{};
    r.relativeVelocity = vo - vs;
    if (with_contacts) {
        Physics2DAccess::ReadContacts(pair);
        // The manifold normal points from a to b; towards the receiver it is the other way
        // round for a.
        b2Vec2 n = for_a ? -pair.normal : pair.normal;
        r.contacts.reserve(pair.points.size());
        for (size_t i = 0; i < pair.points.size(); ++i) {
            ContactPoint2D cp;
            cp.point = FromB2(pair.points[i]);
            cp.normal = {n.x, n.y};
            cp.normalImpulse = FromPhysics(pair.impulses[i]);
            r.contacts.push_back(cp);
        }
    }
    return r;
}

void Physics2DAccess::Step(float dt) {
    World2DState& w = World2D();
    if (w.stepping) {
        Log::Error("Physics2D.Simulate called from inside a 2D step; ignored");
        return;
    }
    if (!(dt > 0) || !std::isfinite(dt)) return;
    w.stepping = true;
    struct Leave {
        ~Leave() { World2D().stepping = false; }
    } leave;
    Sync();
    b2World& world = *w.world;
    world.SetGravity(ToB2(w.gravity));
    auto& pre = w.pre_step;  // reused buffer
    pre.clear();
    for (auto& h : w.bodies)
        if (Rigidbody2D* rb = h.Get(); rb && BodyOf(*rb)) {
            ApplyBodyInputs(*rb, dt);
            const b2Body& b = *BodyOf(*rb);
            pre.push_back({h, b.GetPosition(), b.IsAwake()});
        }
    world.Step(dt, Physics2DSettings::kVelocityIterations, Physics2DSettings::kPositionIterations);
    const bool colliders_current = w.colliders_seen == CollidersNow();
    ParentsSeen seen;
    // In list order: a body comes after the bodies above it, so no later write moves it.
    for (const auto& [h, p, awake] : pre) {
        Rigidbody2D* rb = h.Get();
        if (!rb) continue;
        // Asleep before and after the step: not moved, velocities still 0, and its transform
        // shows its pose unless that was not finite or a parent moved.
        if (!awake && !BodyOf(*rb)->IsAwake() && rb->pose_shown_ &&
            seen.StampOf(rb->Owner().GetTransform()) == rb->stamp_seen_)
            continue;
        WriteBack(*rb, p, seen);
    }
    // The write-back placed bodies only: colliders follow their body without a rebuild (on its
    // object only a scale change reshapes, below it placements count up to the body), and no
    // collider without a body sits below one.
    if (colliders_current) w.colliders_seen.placements = Placements();
    // Held here: a reset from a call below drops the world's own reference.
    std::shared_ptr<Touching2D> touching = w.touching;
    touching->Prepare(w.unread);
    // Calls run after the library returned, never from inside its callbacks.
    for (auto& h : std::vector<Handle<Joint2D>>(w.joints))
        if (Joint2D* j = h.Get()) CheckJoint(*j, dt);
    auto alive = [&touching] { return World2D().touching == touching; };
    if (alive()) touching->Deliver(World2D().unread, alive);
    // What no record asked for is not needed any more (exits carry no contacts).
    for (const Pair2D* pair : World2D().unread) pair->parts.clear();
    World2D().unread.clear();
}

}  // namespace engine

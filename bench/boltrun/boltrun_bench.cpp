// Prints RESULT lines for the screw puzzle: loading and slotting a large layout over reading
// and parsing its file, one tap's pick over the same queries on a raw Box2D world, and a frame
// of 100 hinged plates (half falling) over stepping a raw Box2D world built from the same scene.
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boltrun/layout_data.h>
#include <boltrun/screw_manager.h>
#include <boltrun/testing/boltrun_level.h>
#include <engine/log.h>
#include <engine/scene.h>
#include <engine/testing/engine_fixture.h>
#include <physics2d/collider2d.h>
#include <physics2d/hinge_joint2d.h>
#include <physics2d/physics2d.h>
#include <physics2d/rigidbody2d.h>
#include <physics2d/testing/outline_pieces.h>
#include <physics2d/testing/world_mirror.h>

namespace {

using namespace CasualGame::DrellBoltrun;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Engine {
    engine::testing::EngineFixture fx{0.02,
                                      [](engine::EngineOptions& o) { o.fixed_delta_time = 0.02; }};
    engine::ObjectHandle scene;
    ScrewManager* mgr = nullptr;
    Engine() {
        engine::Log::SetConsole(false);
        testing::PrepareEngine();
        scene = testing::InstantiateLevelScene();
        mgr = &testing::ManagerOf(scene);
    }
};

LayoutSlot Hole(int id, int plate, Slot::SlotState s, float x, float y) {
    return testing::SlotRecord(id, plate, s, x, y);
}

// 40 low bars in a grid, three holes on each (two with screws), ten keys below.
LayoutData BigLayout() {
    LayoutData l;
    int id = 0;
    for (int i = 0; i < 40; ++i) {
        LayoutPlate p;
        p.ID = id++;
        p.Position = {-900 + 450.0f * static_cast<float>(i % 5), 800 - 200.0f * (i / 5)};
        l.layoutPlates.push_back(p);
    }
    for (int i = 0; i < 40; ++i) {
        l.layoutSlots.push_back(Hole(id++, i, Slot::SlotState::HaveScrew, -110, 0));
        l.layoutSlots.push_back(Hole(id++, i, Slot::SlotState::Empty, 0, 0));
        l.layoutSlots.push_back(Hole(id++, i, Slot::SlotState::HaveScrew, 110, 0));
    }
    for (int i = 0; i < 10; ++i) l.layoutKeys.push_back(LayoutKey{id++, {-900 + 200.0f * i, -900}});
    return l;
}

void LoadVsParse(double& ratio) {
    Engine e;
    LayoutData big = BigLayout();
    big.Save(9, 100);
    e.mgr->editLevel = 9;
    const int rounds = 20;
    auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        e.mgr->DoAllLoad();
        e.mgr->DoAllSlotting();
    }
    double load = Seconds(start) / rounds;
    start = Clock::now();
    size_t records = 0;
    for (int i = 0; i < rounds * 10; ++i) {
        std::ifstream in(big.FilePath(9), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        records += LayoutData::Parse(text.str()).layoutSlots.size();
    }
    double parse = Seconds(start) / (rounds * 10);
    ratio = load / parse;
    std::printf("RESULT load_and_slot_ms %.3f\nRESULT read_and_parse_ms %.3f\n", load * 1e3,
                parse * 1e3);
    std::printf("RESULT ratio_load_vs_json_parse %.2f\n", ratio);
    (void)records;
}

// A raw world with what the engine scene holds, built as the engine's world builds it on its
// first sync and in its order: an anchor body; every body (type, place, angle, gravity scale,
// fixed rotation, damping); every collider as the same pieces with its friction, bounciness and
// density on its body (one without a body on a static body of its own, made just before its
// shapes); the bodies' masses by the engine's rule; every hinge joint. Triggers are sensors and
// the layer matrix becomes category and mask bits, one bit per layer in use.
struct Mirror {
    std::map<const engine::Rigidbody2D*, b2Body*> bodies;
};

Mirror MirrorWorld(b2World& world) {
    Mirror m;
    const engine::testing::BuildOrder2D order = engine::testing::WorldBuildOrder2D();
    b2Body* ground = world.CreateBody(std::make_unique<b2BodyDef>().get());
    auto angleOf = [](const engine::Transform& t) {
        return t.Rotation().EulerAngles().z * 3.14159265f / 180.0f;
    };
    std::map<int, int> bitOf;  // layer -> category bit
    for (auto& c : order.colliders)
        if (c && !bitOf.count(c->Owner().Layer())) {
            const int bit = static_cast<int>(bitOf.size());
            bitOf[c->Owner().Layer()] = bit;
        }
    if (bitOf.size() > 16) std::fprintf(stderr, "mirror: more than 16 layers in use\n");
    for (auto& rb : order.bodies) {
        if (!rb || !rb->IsActiveAndEnabled()) continue;
        b2BodyDef def;
        def.type = rb->bodyType == engine::RigidbodyType2D::Dynamic     ? b2_dynamicBody
                   : rb->bodyType == engine::RigidbodyType2D::Kinematic ? b2_kinematicBody
                                                                        : b2_staticBody;
        engine::Vector3 p = rb->GetTransform().Position();
        def.position = {p.x, p.y};
        def.angle = angleOf(rb->GetTransform());
        def.linearDamping = std::max(0.0f, rb->drag);
        def.angularDamping = std::max(0.0f, rb->angularDrag);
        def.gravityScale = rb->gravityScale;
        def.fixedRotation = rb->freezeRotation;
        m.bodies[rb.Get()] = world.CreateBody(&def);
    }
    for (auto& c : order.colliders) {
        if (!c || !c->IsActiveAndEnabled()) continue;
        auto rb = c->AttachedRigidbody();
        b2Body* body = rb && m.bodies.count(rb.Get()) ? m.bodies[rb.Get()] : nullptr;
        const engine::Transform& t = c->GetTransform();
        if (!body) {
            b2BodyDef def;
            engine::Vector3 p = t.Position();
            def.position = {p.x, p.y};
            def.angle = angleOf(t);
            body = world.CreateBody(&def);
        }
        auto local = [&](engine::Vector3 w) { return body->GetLocalPoint({w.x, w.y}); };
        b2FixtureDef fix;
        fix.isSensor = c->isTrigger;
        fix.density = std::max(0.0f, c->density);
        fix.friction = c->sharedMaterial.friction;
        fix.restitution = c->sharedMaterial.bounciness;
        fix.userData.pointer = reinterpret_cast<uintptr_t>(c.Get());
        const int layer = c->Owner().Layer();
        fix.filter.categoryBits = static_cast<uint16_t>(1u << bitOf[layer]);
        uint16_t mask = 0;
        for (auto [other, bit] : bitOf)
            if (!engine::Physics2D::GetIgnoreLayerCollision(layer, other))
                mask = static_cast<uint16_t>(mask | (1u << bit));
        fix.filter.maskBits = mask;
        const engine::Vector3 s = t.WorldScale();
        const float scale = std::max(std::fabs(s.x), std::fabs(s.y));
        // Polygons as the engine builds them: its convex pieces, slivers left out, no rounded
        // skin beyond a box's own edge radius.
        auto addPolygon = [&](const std::vector<engine::Vector2>& corners, float radius) {
            std::vector<b2Vec2> pts;
            for (auto q : corners) pts.push_back(local(t.TransformPoint({q.x, q.y, 0})));
            for (size_t i = 0; i < pts.size(); ++i)
                for (size_t k = i + 1; k < pts.size(); ++k)
                    if (b2DistanceSquared(pts[i], pts[k]) < b2_linearSlop * b2_linearSlop) return;
            b2PolygonShape polygon;
            polygon.Set(pts.data(), static_cast<int32>(pts.size()));
            polygon.m_radius = radius;
            fix.shape = &polygon;
            body->CreateFixture(&fix);
        };
        const engine::Vector2 o = c->offset;
        if (auto* round = dynamic_cast<engine::CircleCollider2D*>(c.Get())) {
            b2CircleShape circle;
            circle.m_p = local(t.TransformPoint({o.x, o.y, 0}));
            circle.m_radius = round->radius * scale;
            fix.shape = &circle;
            body->CreateFixture(&fix);
        } else if (auto* outline = dynamic_cast<engine::PolygonCollider2D*>(c.Get())) {
            std::vector<engine::Vector2> points;
            for (auto q : outline->points) points.push_back(q + o);
            for (const auto& piece : engine::testing::OutlinePieces(points)) addPolygon(piece, 0);
        } else if (auto* box = dynamic_cast<engine::BoxCollider2D*>(c.Get())) {
            float hx = box->size.x / 2, hy = box->size.y / 2;
            addPolygon({{o.x - hx, o.y - hy},
                        {o.x + hx, o.y - hy},
                        {o.x + hx, o.y + hy},
                        {o.x - hx, o.y + hy}},
                       std::max(0.0f, box->edgeRadius) * scale);
        }
    }
    // Mass as the engine sets it: the body's mass (1 when unset), the inertia scaled alike.
    for (auto& rb : order.bodies) {
        if (!rb || !m.bodies.count(rb.Get())) continue;
        b2Body* body = m.bodies[rb.Get()];
        if (body->GetType() != b2_dynamicBody) continue;
        b2MassData md;
        body->GetMassData(&md);
        const float mass = rb->mass > 0 && std::isfinite(rb->mass) ? rb->mass : 1.0f;
        if (md.mass > 0) md.I *= mass / md.mass;
        md.mass = mass;
        body->SetMassData(&md);
    }
    for (auto& joint : order.joints) {
        auto* j = dynamic_cast<engine::HingeJoint2D*>(joint.Get());
        if (!j || !j->IsActiveAndEnabled()) continue;
        auto own = j->Owner().GetComponent<engine::Rigidbody2D>();
        if (!own || !m.bodies.count(own.Get())) continue;
        b2Body* a = m.bodies[own.Get()];
        b2Body* b = j->connectedBody ? m.bodies[j->connectedBody.Get()] : ground;
        if (!b || a == b) continue;
        engine::Vector3 at = j->GetTransform().TransformPoint({j->anchor.x, j->anchor.y, 0});
        b2RevoluteJointDef def;
        def.Initialize(a, b, {at.x, at.y});
        world.CreateJoint(&def);
    }
    return m;
}

struct PointQuery : b2QueryCallback {
    b2Vec2 p;
    int hits = 0;
    bool ReportFixture(b2Fixture* f) override {
        if (f->TestPoint(p)) ++hits;
        return true;
    }
};
struct CircleQuery : b2QueryCallback {
    b2CircleShape circle;
    int hits = 0;
    bool ReportFixture(b2Fixture* f) override {
        b2Transform at;
        at.SetIdentity();
        if (b2TestOverlap(f->GetShape(), 0, &circle, 0, f->GetBody()->GetTransform(), at)) ++hits;
        return true;
    }
};

void PickVsRaw(double& ratio) {
    Engine e;
    testing::InstallLayout(2);
    e.mgr->editLevel = 2;
    e.mgr->DoAllLoad();
    e.mgr->DoAllSlotting();
    engine::Engine::RunFrames(3);
    auto hole = [&](int id) -> Slot* {
        for (auto& s : e.mgr->slots)
            if (s->ID == id) return s.Get();
        return nullptr;
    };
    auto screenOf = [&](int id) {
        return e.mgr->uiCamera->WorldToScreenPoint(hole(id)->GetTransform().Position());
    };
    // The two guide steps, then hole 2's screw into board hole 6 (no frame runs, so nothing
    // moves): a tap on the empty hole 2 under both plates runs the point query, the circle
    // overlap and the alignment test, and changes nothing, as no screw is lifted.
    for (int id : {4, 5, 2, 6}) {
        engine::Vector3 at = screenOf(id);
        e.mgr->Pick({at.x, at.y});
    }
    Slot* target = hole(2);
    if (target->InitState != Slot::SlotState::Empty || e.mgr->curSlot) {
        std::fprintf(stderr, "pick: hole 2 still holds its screw\n");
        return;
    }
    engine::Vector3 world = target->GetTransform().Position();
    engine::Vector3 screen = screenOf(2);
    const int rounds = 20000;
    auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) e.mgr->Pick({screen.x, screen.y});
    double pick = Seconds(start) / rounds;

    b2World raw({0, 0});
    MirrorWorld(raw);
    float r = target->Collider->radius * 0.01f;
    int sink = 0;
    start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        PointQuery point;
        point.p = {world.x, world.y};
        b2AABB box{{world.x - 1e-4f, world.y - 1e-4f}, {world.x + 1e-4f, world.y + 1e-4f}};
        raw.QueryAABB(&point, box);
        CircleQuery circle;
        circle.circle.m_p = {world.x, world.y};
        circle.circle.m_radius = r - 0.05f;
        raw.QueryAABB(&circle, {{world.x - r, world.y - r}, {world.x + r, world.y + r}});
        sink += point.hits + circle.hits;
    }
    double queries = Seconds(start) / rounds;
    ratio = pick / queries;
    std::printf("RESULT pick_us %.3f\nRESULT raw_queries_us %.3f\n", pick * 1e6, queries * 1e6);
    std::printf("RESULT ratio_pick_vs_raw_box2d_queries %.2f\n", ratio);
    (void)sink;
}

// 100 bars: the even ones hang on one screw each, the odd ones hang on nothing and fall.
LayoutData HingedLayout() {
    LayoutData l;
    int id = 0;
    for (int i = 0; i < 100; ++i) {
        LayoutPlate p;
        p.ID = id++;
        p.Position = {-900 + 200.0f * static_cast<float>(i % 10), 900 - 150.0f * (i / 10)};
        l.layoutPlates.push_back(p);
    }
    for (int i = 0; i < 100; i += 2)
        l.layoutSlots.push_back(Hole(id++, i, Slot::SlotState::HaveScrew, -60, 0));
    return l;
}

// What the game does with a plate that reaches the end area, on the raw side: its body leaves
// the world after the step.
struct DropOuts : b2ContactListener {
    const engine::Collider2D* end = nullptr;
    std::set<b2Body*> plates;
    std::vector<b2Body*> out;
    void BeginContact(b2Contact* contact) override {
        b2Fixture* a = contact->GetFixtureA();
        b2Fixture* b = contact->GetFixtureB();
        auto isEnd = [this](b2Fixture* f) {
            return reinterpret_cast<const engine::Collider2D*>(f->GetUserData().pointer) == end;
        };
        if (isEnd(b)) std::swap(a, b);
        if (!isEnd(a) || !plates.count(b->GetBody())) return;
        plates.erase(b->GetBody());
        out.push_back(b->GetBody());
    }
    void Remove(b2World& world) {
        for (b2Body* body : out) world.DestroyBody(body);
        out.clear();
    }
};

void PrintSummary(const char* side, const engine::testing::WorldSummary2D& s) {
    std::printf("RESULT %sbodies %d\nRESULT %sshapes %d\nRESULT %sjoints %d\n", side, s.bodies,
                side, s.shapes, side, s.joints);
    std::printf("RESULT %sawake_bodies %d\nRESULT %stouching_contacts %d\n", side, s.awake, side,
                s.touching);
    std::printf("RESULT %sposition_checksum %.4f\n", side, s.checksum);
}

void FrameVsStep(double& ratio) {
    const int frames = 300;
    Engine e;
    HingedLayout().Save(8, 100);
    e.mgr->editLevel = 8;
    e.mgr->DoAllLoad();
    e.mgr->DoAllSlotting();
    // The raw world is built from the scene as the engine's first step will find it.
    if (const b2World* built = engine::testing::LibraryWorld2D();
        built && built->GetBodyCount() > 1)
        std::fprintf(stderr, "frame: the engine's world was built before its first step\n");
    b2World world({0, -9.81f});
    Mirror mirror = MirrorWorld(world);
    DropOuts drops;
    drops.end = e.mgr->endArea ? e.mgr->endArea->collider.Get() : nullptr;
    for (auto& plate : engine::FindComponents<Plate>()) {
        auto it =
            plate->Rigidbody ? mirror.bodies.find(plate->Rigidbody.Get()) : mirror.bodies.end();
        if (it == mirror.bodies.end()) continue;
        drops.plates.insert(it->second);
        it->second->SetAngularVelocity(plate->Velocity * 3.14159265f / 180.0f);  // its Start
    }
    world.SetContactListener(&drops);
    int steps = 0;
    engine::Engine::AddHook(engine::FramePoint::FixedStep, [&steps](double) { ++steps; });
    auto rawSteps = [&](int n) {
        for (int i = 0; i < n; ++i) {
            world.Step(0.02f, 8, 3);
            drops.Remove(world);
        }
    };
    engine::Engine::RunFrames(2);
    const int warm = steps;
    rawSteps(warm);
    // The sides take turns in rounds of a few frames (the raw side taking as many steps as the
    // engine's frames did), so a change in the machine's load meets both alike.
    const int rounds = 30;
    double ours = 0, raw = 0;
    for (int r = 0; r < rounds; ++r) {
        const int before = steps;
        auto start = Clock::now();
        engine::Engine::RunFrames(frames / rounds);
        ours += Seconds(start);
        const int taken = steps - before;
        start = Clock::now();
        rawSteps(taken);
        raw += Seconds(start);
    }
    ours /= frames;
    raw /= frames;
    ratio = ours / raw;
    std::printf("RESULT steps %d\n", steps);
    if (const b2World* built = engine::testing::LibraryWorld2D())
        PrintSummary("", engine::testing::Summarize(*built));
    PrintSummary("raw_", engine::testing::Summarize(world));
    std::printf("RESULT frame_us %.2f\nRESULT raw_step_us %.2f\n", ours * 1e6, raw * 1e6);
    std::printf("RESULT ratio_frame_vs_raw_box2d_step %.2f\n", ratio);
}

}  // namespace

// With an argument ("load", "pick" or "frame") only that part runs.
int main(int argc, char** argv) {
    std::string only = argc > 1 ? argv[1] : "";
    double load = 0, pick = 0, frame = 0;
    if (only.empty() || only == "load") LoadVsParse(load);
    if (only.empty() || only == "pick") PickVsRaw(pick);
    if (only.empty() || only == "frame") FrameVsStep(frame);
    return 0;
}

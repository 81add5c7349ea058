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

// A raw world with what the engine scene holds: every active body (type, place, angle, mass,
// damping), every collider as the same shape with its friction and bounciness on its body
// (static ones on a body of their own), triggers as sensors, the layer matrix as filters, and
// every active hinge joint.
void MirrorWorld(b2World& world) {
    std::map<const engine::Rigidbody2D*, b2Body*> bodies;
    b2Body* ground = world.CreateBody(std::make_unique<b2BodyDef>().get());
    auto angleOf = [](const engine::Transform& t) {
        return t.Rotation().EulerAngles().z * 3.14159265f / 180.0f;
    };
    for (auto& rb : engine::FindComponents<engine::Rigidbody2D>()) {
        if (!rb->IsActiveAndEnabled()) continue;
        b2BodyDef def;
        def.type = rb->bodyType == engine::RigidbodyType2D::Dynamic     ? b2_dynamicBody
                   : rb->bodyType == engine::RigidbodyType2D::Kinematic ? b2_kinematicBody
                                                                        : b2_staticBody;
        engine::Vector3 p = rb->GetTransform().Position();
        def.position = {p.x, p.y};
        def.angle = angleOf(rb->GetTransform());
        def.angularDamping = rb->angularDrag;
        def.gravityScale = rb->gravityScale;
        bodies[rb.Get()] = world.CreateBody(&def);
    }
    for (auto& c : engine::FindComponents<engine::Collider2D>()) {
        if (!c->IsActiveAndEnabled()) continue;
        auto rb = c->AttachedRigidbody();
        b2Body* body = rb ? bodies[rb.Get()] : nullptr;
        if (!body) {
            b2BodyDef def;
            engine::Vector3 p = c->GetTransform().Position();
            def.position = {p.x, p.y};
            body = world.CreateBody(&def);
        }
        auto local = [&](engine::Vector3 w) { return body->GetLocalPoint({w.x, w.y}); };
        const engine::Transform& t = c->GetTransform();
        b2FixtureDef fix;
        fix.isSensor = c->isTrigger;
        fix.density = c->density;
        fix.friction = c->sharedMaterial.friction;
        fix.restitution = c->sharedMaterial.bounciness;
        int layer = c->Owner().Layer();
        fix.filter.categoryBits = static_cast<uint16_t>(1u << (layer % 16));
        uint16_t mask = 0;
        for (int other = 0; other < 16; ++other)
            if (!engine::Physics2D::GetIgnoreLayerCollision(layer, other))
                mask = static_cast<uint16_t>(mask | (1u << other));
        fix.filter.maskBits = mask;
        // Polygons as the engine builds them: outlines in its convex pieces, no rounded skin
        // beyond a box's own edge radius.
        auto addPolygon = [&](const std::vector<engine::Vector2>& corners, float radius) {
            std::vector<b2Vec2> pts;
            for (auto q : corners)
                pts.push_back(local(t.TransformPoint({q.x + c->offset.x, q.y + c->offset.y, 0})));
            b2PolygonShape polygon;
            polygon.Set(pts.data(), static_cast<int32>(pts.size()));
            polygon.m_radius = radius;
            fix.shape = &polygon;
            body->CreateFixture(&fix);
        };
        if (auto* round = dynamic_cast<engine::CircleCollider2D*>(c.Get())) {
            engine::Vector3 s = t.WorldScale();
            b2CircleShape circle;
            circle.m_p = local(t.TransformPoint({c->offset.x, c->offset.y, 0}));
            circle.m_radius = round->radius * std::max(std::fabs(s.x), std::fabs(s.y));
            fix.shape = &circle;
            body->CreateFixture(&fix);
        } else if (auto* outline = dynamic_cast<engine::PolygonCollider2D*>(c.Get())) {
            for (const auto& piece : engine::testing::OutlinePieces(outline->points))
                addPolygon(piece, 0);
        } else if (auto* box = dynamic_cast<engine::BoxCollider2D*>(c.Get())) {
            float hx = box->size.x / 2, hy = box->size.y / 2;
            engine::Vector3 s = t.WorldScale();
            addPolygon({{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}},
                       std::max(0.0f, box->edgeRadius) * std::max(std::fabs(s.x), std::fabs(s.y)));
        }
    }
    // Mass as the engine sets it: the body's mass (1 when unset), the inertia scaled alike.
    for (auto& [rb, body] : bodies) {
        if (body->GetType() != b2_dynamicBody) continue;
        b2MassData md;
        body->GetMassData(&md);
        const float mass = rb->mass > 0 && std::isfinite(rb->mass) ? rb->mass : 1.0f;
        if (md.mass > 0) md.I *= mass / md.mass;
        md.mass = mass;
        body->SetMassData(&md);
    }
    for (auto& [rb, body] : bodies)
        if (body->GetType() == b2_dynamicBody) {
            b2MassData mass;
            body->GetMassData(&mass);
            float scale = mass.mass > 0 ? rb->mass / mass.mass : 1;
            mass.mass = rb->mass;
            mass.I *= scale;
            body->SetMassData(&mass);
        }
    for (auto& j : engine::FindComponents<engine::HingeJoint2D>()) {
        if (!j->IsActiveAndEnabled()) continue;
        auto own = j->Owner().GetComponent<engine::Rigidbody2D>();
        if (!own || !bodies.count(own.Get())) continue;
        b2Body* a = bodies[own.Get()];
        b2Body* b = j->connectedBody ? bodies[j->connectedBody.Get()] : ground;
        if (!b || a == b) continue;
        engine::Vector3 at = j->GetTransform().Position();
        b2RevoluteJointDef def;
        def.Initialize(a, b, {at.x, at.y});
        world.CreateJoint(&def);
    }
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

void FrameVsStep(double& ratio) {
    const int frames = 300;
    Engine e;
    HingedLayout().Save(8, 100);
    e.mgr->editLevel = 8;
    e.mgr->DoAllLoad();
    e.mgr->DoAllSlotting();
    engine::Engine::RunFrames(1);
    b2World world({0, -9.81f});
    MirrorWorld(world);
    world.Step(0.02f, 8, 3);
    engine::Engine::RunFrames(1);
    auto start = Clock::now();
    engine::Engine::RunFrames(frames);
    double ours = Seconds(start) / frames;
    start = Clock::now();
    for (int i = 0; i < frames; ++i) world.Step(0.02f, 8, 3);
    double raw = Seconds(start) / frames;
    ratio = ours / raw;
    int shapes = 0, awake = 0;
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext()) {
        awake += b->GetType() == b2_dynamicBody && b->IsAwake();
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) ++shapes;
    }
    int engineAwake = 0;
    for (auto& rb : engine::FindComponents<engine::Rigidbody2D>()) engineAwake += rb->IsAwake();
    std::printf("RESULT raw_bodies %d\nRESULT raw_joints %d\nRESULT raw_shapes %d\n",
                world.GetBodyCount(), world.GetJointCount(), shapes);
    std::printf("RESULT awake_bodies %d\nRESULT raw_awake_bodies %d\n", engineAwake, awake);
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

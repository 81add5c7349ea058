// Prints RESULT lines for the line drawer: a 100-point stroke drawn through the pointer and
// committed, over the same segment casts and body creation on a raw Box2D world; and a frame of
// 200 committed lines resting on a ground through the engine loop, over b2World::Step of a raw
// world holding the same bodies made of the same convex pieces.
#include <box2d/box2d.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <engine/log.h>
#include <engine/scene.h>
#include <engine/scene_object.h>
#include <engine/testing/engine_fixture.h>
#include <input/testing/input_driver.h>
#include <physics2d/collider2d.h>
#include <physics2d/physics2d.h>
#include <physics2d/rigidbody2d.h>
#include <physics2d/testing/outline_pieces.h>
#include <render/camera.h>
#include <render/renderer.h>
#include <vividev/lines_drawer.h>

namespace {

using namespace Drell::ViviDev;
using Clock = std::chrono::steady_clock;
using engine::Vector2;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

constexpr int kObstacles = 20;
constexpr int kStrokePoints = 100;
constexpr float kStep = 0.12f;

struct Scene {
    engine::testing::EngineFixture fx;
    input::testing::InputDriver driver;
    engine::Handle<render::Camera> cam;
    engine::ObjectHandle prefab;
    engine::Handle<LinesDrawer> drawer;

    Scene() {
        engine::Log::SetConsole(false);
        RegisterViviDevTypes();
        auto camObj = engine::SceneObject::Create("Camera");
        camObj->GetTransform().SetPosition({0, 0, -10});
        cam = camObj->AddComponent<render::Camera>();
        cam->orthographic = true;
        cam->orthographicSize = 10;
        prefab = engine::SceneObject::Create("Line");
        prefab->AddComponent<render::LineRenderer>();
        prefab->AddComponent<engine::Rigidbody2D>()->bodyType = engine::RigidbodyType2D::Kinematic;
        prefab->AddComponent<Line>();
        auto d = engine::SceneObject::Create("Drawer");
        drawer = d->AddComponent<LinesDrawer>();
        drawer->linePrefab = prefab;
        drawer->cam = cam;
        drawer->limitLineLength = 1000;
        // Obstacles above the stroke, so each cast has colliders near it but none on the path.
        for (int i = 0; i < kObstacles; ++i) {
            auto o = engine::SceneObject::Create("Wall");
            o->GetTransform().SetPosition({-6 + 0.6f * float(i), 3, 0});
            o->AddComponent<engine::BoxCollider2D>()->size = {0.4f, 0.4f};
        }
        engine::Engine::RunFrames(2);
    }
    Vector2 Screen(Vector2 w) {
        auto s = cam->WorldToScreenPoint({w.x, w.y, 0});
        return {s.x, s.y};
    }
};

Vector2 StrokePoint(int i) {
    return {-6 + kStep * float(i), 0};
}

double OneStroke(Scene& s) {
    s.drawer->Owner().SetActive(false);
    s.drawer->Owner().SetActive(true);
    s.drawer->drawLineLength = 0;
    auto start = Clock::now();
    s.driver.MouseMove(s.Screen(StrokePoint(0)));
    s.driver.MouseDown();
    engine::Engine::RunFrames(1);
    for (int i = 1; i < kStrokePoints; ++i) {
        s.driver.MouseMove(s.Screen(StrokePoint(i)));
        engine::Engine::RunFrames(1);
    }
    s.driver.MouseUp();
    engine::Engine::RunFrames(2);  // the commit, then the step that builds the body
    return Seconds(start);
}

// Outside the timing: the committed line goes, so every stroke is measured on the same scene
// (the raw side starts each stroke from a fresh world too).
void RemoveCommittedLines(Scene& s) {
    for (const engine::ObjectHandle& child : s.drawer->Owner().Children())
        if (child->Name() == LinesDrawer::kLineCloneName) engine::Destroy(child);
    engine::Engine::RunFrames(1);
}

struct RawHits : b2RayCastCallback {
    int count = 0;
    float ReportFixture(b2Fixture*, const b2Vec2&, const b2Vec2&, float) override {
        ++count;
        return 1;
    }
};

void AddLineBody(b2World& world, const std::vector<Vector2>& pts, float width, b2Vec2 at) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = at;
    b2Body* body = world.CreateBody(&def);
    for (size_t i = 1; i < pts.size(); ++i) {
        Vector2 a = pts[i - 1], b = pts[i], d = b - a;
        float len = d.Magnitude();
        if (len <= 1e-5f) continue;
        Vector2 n{-d.y / len * width / 2, d.x / len * width / 2};
        b2Vec2 v[4] = {{a.x - n.x, a.y - n.y},
                       {b.x - n.x, b.y - n.y},
                       {b.x + n.x, b.y + n.y},
                       {a.x + n.x, a.y + n.y}};
        b2PolygonShape shape;
        shape.Set(v, 4);
        b2FixtureDef f;
        f.shape = &shape;
        f.density = 1;
        f.friction = 0.4f;
        body->CreateFixture(&f);
    }
}

// The raw twin of a committed line: the convex pieces the 2D world builds for its outline (no
// rounded skin, as the engine builds polygons), and the engine's body mass (1, the inertia
// scaled alike) and angular drag.
void AddMirroredLineBody(b2World& world, const std::vector<Vector2>& outline, b2Vec2 at) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = at;
    def.angularDamping = 0.05f;
    b2Body* body = world.CreateBody(&def);
    for (const auto& piece : engine::testing::OutlinePieces(outline)) {
        std::vector<b2Vec2> v;
        for (const Vector2& p : piece) v.push_back({p.x, p.y});
        b2PolygonShape shape;
        shape.Set(v.data(), static_cast<int32>(v.size()));
        shape.m_radius = 0;  // the engine's polygons have no rounded skin
        b2FixtureDef f;
        f.shape = &shape;
        f.density = 1;
        f.friction = 0.4f;
        body->CreateFixture(&f);
    }
    b2MassData mass;
    body->GetMassData(&mass);
    if (mass.mass > 0) mass.I /= mass.mass;
    mass.mass = 1;
    body->SetMassData(&mass);
}

double RawStroke() {
    b2World world({0, -9.81f});
    for (int i = 0; i < kObstacles; ++i) {
        b2BodyDef def;
        def.position = {-6 + 0.6f * float(i), 3};
        b2PolygonShape box;
        box.SetAsBox(0.2f, 0.2f);
        world.CreateBody(&def)->CreateFixture(&box, 0);
    }
    world.Step(0.02f, 8, 3);
    auto start = Clock::now();
    RawHits hits;
    std::vector<Vector2> pts{StrokePoint(0)};
    for (int i = 0; i < kStrokePoints; ++i) {
        Vector2 a = pts.back(), b = StrokePoint(i);
        if ((b - a).Magnitude() > 0) world.RayCast(&hits, {a.x, a.y}, {b.x, b.y});
        pts.push_back(b);
    }
    AddLineBody(world, pts, LinesDrawer::REAL_LINE_WIDTH, {0, 0});
    world.Step(0.02f, 8, 3);
    double t = Seconds(start);
    if (hits.count < 0) std::printf("?");
    return t;
}

void DrawBench() {
    Scene s;
    OneStroke(s);  // warm
    RemoveCommittedLines(s);
    double ours = 0;
    const int runs = 20;
    for (int i = 0; i < runs; ++i) {
        ours += OneStroke(s);
        RemoveCommittedLines(s);
    }
    ours /= runs;
    double raw = 0;
    RawStroke();
    for (int i = 0; i < runs; ++i) raw += RawStroke();
    raw /= runs;
    std::printf("RESULT draw_and_commit_us %.2f\nRESULT raw_casts_and_body_us %.2f\n", ours * 1e6,
                raw * 1e6);
    std::printf("RESULT ratio_draw_vs_raw_box2d %.2f\n", ours / raw);
}

void FrameBench() {
    constexpr int kLines = 200;
    engine::testing::EngineFixture fx(0.02,
                                      [](engine::EngineOptions& o) { o.fixed_delta_time = 0.02; });
    engine::Log::SetConsole(false);
    RegisterViviDevTypes();
    auto ground = engine::SceneObject::Create("Ground");
    ground->GetTransform().SetPosition({0, -1, 0});
    ground->AddComponent<engine::BoxCollider2D>()->size = {400, 1};
    b2World world({0, -9.81f});
    {
        // As the engine builds the ground's box: corners in this order, no rounded skin.
        b2BodyDef def;
        def.position = {0, -1};
        const b2Vec2 corners[4] = {{-200, -0.5f}, {200, -0.5f}, {200, 0.5f}, {-200, 0.5f}};
        b2PolygonShape box;
        box.Set(corners, 4);
        box.m_radius = 0;
        b2FixtureDef f;
        f.shape = &box;
        f.friction = 0.4f;
        world.CreateBody(&def)->CreateFixture(&f);
    }
    const std::vector<Vector2> shape = {{0, 0}, {0, 0}, {0.4f, 0}, {0.8f, 0.2f}, {1.2f, 0}};
    for (int i = 0; i < kLines; ++i) {
        auto o = engine::SceneObject::Create("Line(Clone)");
        o->GetTransform().SetPosition({-190 + 1.9f * float(i), 0.5f, 0});
        o->AddComponent<render::LineRenderer>();
        o->AddComponent<engine::Rigidbody2D>()->bodyType = engine::RigidbodyType2D::Kinematic;
        auto line = o->AddComponent<Line>();
        line->SetLineWidth(LinesDrawer::REAL_LINE_WIDTH);
        line->Begin(shape[0]);
        for (const Vector2& p : shape) line->AddPoint(p);
        line->End(shape.back());
        line->UsePhysics(true);
        AddMirroredLineBody(world, o->GetComponent<engine::PolygonCollider2D>()->points,
                            {-190 + 1.9f * float(i), 0.5f});
    }
    // Let both worlds settle onto the ground.
    engine::Engine::RunFrames(150);
    for (int i = 0; i < 150; ++i) world.Step(0.02f, 8, 3);
    int awake = 0, rawAwake = 0;
    for (auto& rb : engine::FindComponents<engine::Rigidbody2D>()) awake += rb->IsAwake();
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
        rawAwake += b->GetType() == b2_dynamicBody && b->IsAwake();
    std::printf("RESULT awake_bodies %d\nRESULT raw_awake_bodies %d\n", awake, rawAwake);
    // Both worlds hold the same shapes.
    size_t shapes = 0, rawShapes = 0;
    for (auto& c : engine::FindComponents<engine::Collider2D>()) shapes += c->ShapeCount();
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) ++rawShapes;
    std::printf("RESULT shapes %zu\nRESULT raw_shapes %zu\n", shapes, rawShapes);
    const int frames = 300;
    auto start = Clock::now();
    engine::Engine::RunFrames(frames);
    double ours = Seconds(start) / frames;
    start = Clock::now();
    for (int i = 0; i < frames; ++i) world.Step(0.02f, 8, 3);
    double raw = Seconds(start) / frames;
    std::printf("RESULT frame_us %.2f\nRESULT raw_step_us %.2f\n", ours * 1e6, raw * 1e6);
    std::printf("RESULT ratio_frame_vs_raw_box2d_step %.2f\n", ours / raw);
}

}  // namespace

// An argument "draw" or "frame" runs only that part (for profiling).
int main(int argc, char** argv) {
    std::string only = argc > 1 ? argv[1] : "";
    if (only != "frame") DrawBench();
    if (only != "draw") FrameBench();
}

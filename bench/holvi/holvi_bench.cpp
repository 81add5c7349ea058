// Prints RESULT lines for Holvi, each against its baseline in the same run: 48 level tables read
// by ConfigMgr against splitting the texts at "\n" and ","; GenLevel of 10 parts with 40 polyline
// wall segments each against parsing the part templates' JSON; and a frame with the ball rolling
// through that level against the raw Bullet work of the same step.
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include <assets/asset.h>
#include <assets/description.h>
#include <assets/scene_loading.h>
#include <engine/random.h>
#include <engine/scene.h>
#include <engine/testing/engine_fixture.h>
#include <engine/transform.h>

#include "holvi/config_mgr.h"
#include "holvi/holvi_level_ball.h"
#include "holvi/holvi_level_mgr.h"
#include "holvi/holvi_tamsk_level.h"
#include "holvi/level_builders.h"
#include "holvi/testing/level_fixture.h"
#include "physics3d/collider.h"
#include "physics3d/physics.h"
#include "physics3d/rigidbody.h"
#include "render/renderer.h"

namespace {

using CasualGame::Holvi::GenerateLinearMeshTest;
using CasualGame::Holvi::HolviLevel_Ball;
using engine::Vector3;
using nlohmann::json;

constexpr int kTables = 48;
constexpr int kTableRows = 12;
constexpr int kTableRuns = 200;
constexpr int kParts = 10;
constexpr int kSegmentsPerPart = 40;
constexpr int kGenRuns = 20;
// With 40 points on this radius each wall segment is about 0.56 long.
constexpr float kRingRadius = 3.6f;
constexpr float kWallWidth = 0.2f;
constexpr float kWallHeight = 1;
// One step length for the fixture, the engine's fixed update and the raw Bullet world. If they
// differed, the two halves of the frame benchmark would no longer simulate the same amount of time
// per iteration.
constexpr float kDt = 0.02f;
constexpr int kFramesPerRun = 200;
constexpr int kFrameRuns = 10;
const Vector3 kShot{7, 0, 4};

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ---- level tables ----

std::vector<std::string> TableTexts() {
    // Each text has two heading lines, then 12 rows of four cells. The ids stay within 1 to 40:
    // table index 1, row 2 gives (7 + 6) % 40 + 1 = 14. Every line ends in a newline, the last one
    // included.
    std::vector<std::string> out;
    for (int t = 0; t < kTables; ++t) {
        std::string text = "level " + std::to_string(t + 1) + "\nid,comment,colour,speed\n";
        for (int r = 0; r < kTableRows; ++r)
            text += std::to_string(1 + (t * 7 + r * 3) % 40) + ",part " + std::to_string(r) + "," +
                    std::to_string(r % 12) + ",1.5\n";
        out.push_back(std::move(text));
    }
    return out;
}

// The same texts cut at "\n" and "," into owned cells, nothing more.
size_t PlainSplit(const std::vector<std::string>& texts) {
    size_t cells = 0;
    for (const std::string& text : texts) {
        std::vector<std::vector<std::string>> rows;
        size_t start = 0;
        // The comparison includes text.size(), so a text ending in a newline yields one more row
        // holding a single empty cell. A table therefore counts 1 + 4 + 48 + 1 = 54 cells.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::vector<std::string> row;
            size_t cell = start;
            for (;;) {
                size_t comma = text.find(',', cell);
                // The search isn't bounded by the line, so a comma found past the line's end
                // belongs to a later row and is pulled back to the end. In "a,b\nc,d" the line
                // ends at 3; from cell 2 the next comma is at 5, so it becomes 3 and the cell is
                // "b". Reaching the end also marks the row's last cell.
                if (comma == std::string::npos || comma > end) comma = end;
                row.emplace_back(text, cell, comma - cell);
                if (comma == end) break;
                cell = comma + 1;
            }
            rows.push_back(std::move(row));
            // When no newline was left, end equals text.size(), so this moves start past the size
            // and ends the loop.
            start = end + 1;
        }
        for (const auto& row : rows) cells += row.size();
    }
    return cells;
}

// Holds summed seconds over all runs, not a quotient; main divides the two for the ratio and
// divides each by the run count for the time per run.
struct Ratio {
    double ours = 0, base = 0;
};

// Overwrites the config's level tables and leaves the benchmark's own in place, so a caller that
// needs other tables afterwards must set and parse them again, as main does.
Ratio TablesVsPlainSplit(CasualGame::Holvi::ConfigMgr& config) {
    const std::vector<std::string> texts = TableTexts();
    config.levelCfgTextArr.clear();
    for (int t = 0; t < kTables; ++t)
        config.levelCfgTextArr.push_back(std::make_shared<assets::TextAsset>(
            "level" + std::to_string(t),
            std::vector<std::uint8_t>(texts[t].begin(), texts[t].end())));
    Ratio r;
    size_t sink = 0;
    for (int run = 0; run < kTableRuns; ++run) {
        auto start = std::chrono::steady_clock::now();
        config.ParseLevelTables();
        r.ours += Seconds(start);
        // The table count is read after the clock has stopped, while the splitter's result is
        // added inside its own timed span; that addition is negligible beside the splitting.
        sink += config.levelConfigs.size();
        start = std::chrono::steady_clock::now();
        sink += PlainSplit(texts);
        r.base += Seconds(start);
    }
    if (sink == 0) std::printf("no tables read\n");
    return r;
}

// ---- part templates ----

json Object(const std::string& name, Vector3 at, json components = json::array(),
            json children = json::array()) {
    // Every entry is a pair starting with a string, which is how nlohmann::json recognises a brace
    // list as an object. An entry of another shape would turn the whole list into an array.
    return {{"name", name},
            {"position", {at.x, at.y, at.z}},
            {"components", std::move(components)},
            {"children", std::move(children)}};
}

json Box(Vector3 size, bool trigger = false) {
    return {{"type", "BoxCollider"},
            {"fields", {{"size", {size.x, size.y, size.z}}, {"isTrigger", trigger}}}};
}

// A closed ring of kSegmentsPerPart wall segments around the part's middle, each the builders'
// mitred box mesh, on the wall layer.
json RingWalls() {
    std::vector<Vector3> ring;
    for (int k = 0; k < kSegmentsPerPart; ++k) {
        // Steps of 9 degrees: point 0 lies at (3.6, -0.5, 0) and point 10 at about (0, -0.5, 3.6).
        const float a = 6.2831853f * float(k) / kSegmentsPerPart;
        ring.push_back({kRingRadius * std::cos(a), -0.5f, kRingRadius * std::sin(a)});
    }
    json walls = json::array();
    const int n = kSegmentsPerPart;
    for (int k = 0; k < n; ++k) {
        // The builder gets four consecutive ring points, so it knows the neighbours on both sides
        // of the segment. The indices wrap to close the ring: k = 0 uses 39, 0, 1, 2 and k = 39
        // uses 38, 39, 0, 1. Adding n before subtracting 1 keeps the first index from going
        // negative.
        auto mesh =
            GenerateLinearMeshTest::GenerateTest(ring[(k + n - 1) % n], ring[k], ring[(k + 1) % n],
                                                 ring[(k + 2) % n], kWallWidth, kWallHeight);
        json vertices = json::array();
        for (const Vector3& v : mesh->vertices) vertices.push_back({v.x, v.y, v.z});
        json wall = Object(
            "Wall" + std::to_string(k), {},
            json::array(
                {{{"type", "MeshCollider"},
                  {"fields",
                   {{"vertices", std::move(vertices)}, {"triangles", mesh->Triangles()}}}}}));
        // RawLevel copies this layer into a collision group, and its ray fan tests that group
        // alone; walls on another layer would be invisible to the raw rays.
        wall["layer"] = CasualGame::Holvi::kWallLayer;
        walls.push_back(std::move(wall));
    }
    return walls;
}

// The test fixture's part (ball, floor, hole triggers) with ring walls instead of its pen.
std::string PartTemplateJson(int id) {
    const Vector3 ballAt{0, 0.25f, -2}, holeAt{0, 0, 2};
    json plane = Object("Plane", {0, -0.5f, -2}, json::array({Box({8, 1, 8})}));
    // This layer is among those in the raw ground sweep's mask, so the floor can be found as
    // ground.
    plane["layer"] = 12;
    json ground = Object("HolviGround", holeAt, json::array({{{"type", "MeshRenderer"}}}),
                         json::array({plane, Object("HoleEdge", {})}));
    json sphere = Object(
        "Sphere", {}, json::array({{{"type", "SphereCollider"}, {"fields", {{"radius", 0.25f}}}}}));
    sphere["tag"] = "Player";
    json ball =
        Object("Ball", ballAt, json::array({{{"type", "Rigidbody"}}}), json::array({sphere}));
    ball["tag"] = "Player";
    const std::string relay = "CasualGame.Holvi.TamskG.MonoFunc.TamskFunc_OnTriggerEnter";
    json area = Object("Area", {}, json::array({Box({1.6f, 1, 1.6f}, true), {{"type", relay}}}));
    // The hole component's fields refer to its two triggers by these ids, "area" here and "fall"
    // below. The ids and the refs must stay equal, and each target must carry the relay component
    // the ref names.
    area["id"] = "area";
    json fall = Object("Fall", {0, -1.2f, 0},
                       json::array({Box({1.2f, 0.4f, 1.2f}, true), {{"type", relay}}}));
    fall["id"] = "fall";
    json hole = Object(
        "Hole", holeAt,
        json::array({{{"type", "CasualGame.Holvi.HolviLevel_Hole"},
                      {"fields",
                       {{"holeAreaOnTriggerEnter", {{"ref", "area"}, {"component", relay}}},
                        {"holeFallOnTriggerEnter", {{"ref", "fall"}, {"component", relay}}}}}}}),
        json::array({area, fall}));
    json root = Object(
        "Part" + std::to_string(id), {},
        json::array({{{"type", "CasualGame.Holvi.HolviTamskLevelPart"}}}),
        json::array({ball, ground, Object("Walls", {0, 0, 0}, json::array(), RingWalls()), hole}));
    // The template is stored inactive. RawLevel copies only colliders that report themselves
    // active, so it is meant to pick up the built level and not the templates it came from.
    root["active"] = false;
    return json{{"objects", json::array({root})}}.dump();
}

engine::Handle<CasualGame::Holvi::HolviTamskLevelPart> LoadPartTemplate(const std::string& text) {
    // This is a view into the caller's text, not a copy, so the text has to stay alive while it is
    // parsed.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const assets::Description d =
        assets::ParseDescription({bytes, text.size()}, assets::AssetKind::Template);
    engine::ObjectHandle root = engine::Instantiate(assets::ToEngineObject(d));
    // The ball's component has no registered name; it joins the template here.
    for (auto& child : root->Children())
        if (child->Name() == "Ball") child->AddComponent<HolviLevel_Ball>();
    return root->GetComponent<CasualGame::Holvi::HolviTamskLevelPart>();
}

engine::Handle<CasualGame::Holvi::HolviTamskLevel> BuildLevel(
    CasualGame::Holvi::HolviLevelMgr& levels) {
    engine::Handle<CasualGame::Holvi::HolviTamskLevel> built;
    auto gen = [&]() -> engine::Task<void> {
        auto task = levels.GenLevel(0);
        built = co_await task;
    };
    levels.StartRoutine(gen());
    return levels.curLevel;
}

Ratio GenLevelVsJsonParse(CasualGame::Holvi::HolviLevelMgr& levels,
                          const std::vector<std::string>& templates) {
    Ratio r;
    size_t sink = 0;
    for (int run = 0; run < kGenRuns; ++run) {
        auto start = std::chrono::steady_clock::now();
        // The timed span covers starting the routine and whatever it does before StartRoutine
        // returns. The frames run afterwards fall between the two timed spans and count for
        // neither side.
        auto level = BuildLevel(levels);
        r.ours += Seconds(start);
        sink += level ? level->levelParts.size() : 0;
        engine::Engine::RunFrames(2);  // the routine ends; the physics world takes the level
        start = std::chrono::steady_clock::now();
        for (const std::string& t : templates) sink += json::parse(t).size();
        r.base += Seconds(start);
    }
    if (sink == 0) std::printf("no level built\n");
    return r;
}

// ---- raw Bullet copy of the engine's colliders ----

class RawLevel {
public:
    // Takes a snapshot of the scene's active box and mesh colliders as static Bullet objects, then
    // adds one dynamic ball. Later changes in the scene don't reach it, so it must be built once
    // the level is in place.
    RawLevel()
        : dispatcher_(&config_),
          world_(&dispatcher_, &broadphase_, &solver_, &config_),
          probe_(0.2f) {
        // Set before the ball is added, because addRigidBody hands the world's current gravity to
        // the body.
        world_.setGravity({0, engine::Physics::Gravity().y, 0});
        // Boxes attached to a rigidbody are left out, since they move with their body and would be
        // wrong as fixed obstacles.
        for (auto& box : engine::FindComponents<engine::BoxCollider>())
            if (box && box->IsActiveAndEnabled() && !box->AttachedRigidbody()) {
                auto& t = box->GetTransform();
                const Vector3 s = t.WorldScale();
                // btBoxShape takes half extents, hence the 0.5. The 8 x 1 x 8 floor at scale 1
                // becomes 4 x 0.5 x 4.
                auto shape = std::make_unique<btBoxShape>(
                    btVector3(box->size.x * s.x, box->size.y * s.y, box->size.z * s.z) * 0.5f);
                // A Bullet box is centred on its own origin, so the collider's centre offset goes
                // into the object's position instead of the shape.
                const Vector3 c = t.TransformPoint(box->center);
                const engine::Quaternion q = t.Rotation();
                AddStatic(shape.get(), btTransform({q.x, q.y, q.z, q.w}, {c.x, c.y, c.z}),
                          box->Owner().Layer(), box->isTrigger);
                boxes_.push_back(std::move(shape));
            }
        for (auto& mesh : engine::FindComponents<engine::MeshCollider>())
            if (mesh && mesh->IsActiveAndEnabled()) {
                auto& t = mesh->GetTransform();
                auto tm = std::make_unique<btTriangleMesh>();
                // Three indices make one triangle. The i + 2 test skips an incomplete group at the
                // end and also copes with an empty list, where size() - 2 would wrap round.
                for (size_t i = 0; i + 2 < mesh->triangles.size(); i += 3) {
                    auto v = [&](size_t k) {
                        const Vector3 p = t.TransformPoint(
                            mesh->vertices[static_cast<size_t>(mesh->triangles[i + k])]);
                        return btVector3(p.x, p.y, p.z);
                    };
                    tm->addTriangle(v(0), v(1), v(2));
                }
                // The vertices were already brought into world space, so the object itself sits at
                // the identity transform. The shape keeps a pointer to the triangle mesh rather
                // than a copy, which is why the mesh is stored in meshes_ as well.
                auto shape = std::make_unique<btBvhTriangleMeshShape>(tm.get(), true);
                AddStatic(shape.get(), btTransform::getIdentity(), mesh->Owner().Layer(), false);
                meshes_.push_back(std::move(tm));
                shapes_.push_back(std::move(shape));
            }
        btVector3 inertia;
        // For mass 1 and radius 0.25 a solid sphere gives 0.4 * 1 * 0.0625 = 0.025 about each
        // axis. Without it the ball could not be made to spin by contacts.
        ballShape_.calculateLocalInertia(1, inertia);
        ball_ = std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(1, nullptr, &ballShape_, inertia));
        // A body that comes to rest would otherwise fall asleep, and the remaining steps would
        // skip its work and look cheaper than they are.
        ball_->setActivationState(DISABLE_DEACTIVATION);
        world_.addRigidBody(ball_.get());
    }
    // The world holds bare pointers to the ball and the static objects. These members are declared
    // after world_ and so destroyed before it; taking them out first keeps the world from touching
    // freed objects in its own destructor.
    ~RawLevel() {
        world_.removeRigidBody(ball_.get());
        for (auto& o : statics_) world_.removeCollisionObject(o.get());
    }

    // Clears the spin as well, so that a run doesn't start with rotation left from the one before.
    // The counters inside_ and grounded_ are not reset; they add up over all runs.
    void Reset(Vector3 at, Vector3 velocity) {
        ball_->setWorldTransform(btTransform(btQuaternion::getIdentity(), {at.x, at.y, at.z}));
        ball_->setLinearVelocity({velocity.x, velocity.y, velocity.z});
        ball_->setAngularVelocity({0, 0, 0});
    }

    // The ball's step: no rising, the ray fan, its gravity, the ground sweep, drag, world step.
    void Step(float gravity, float drag, int offset) {
        btVector3 v = ball_->getLinearVelocity();
        if (v.y() > 0) ball_->setLinearVelocity({v.x(), 0, v.z()});
        inside_ += Fan(offset);
        const btVector3 at = ball_->getWorldTransform().getOrigin();
        // The ball's mass is 1, so the force equals an acceleration. It comes on top of the world
        // gravity that Bullet applies to the body itself.
        ball_->applyCentralForce({0, -gravity, 0});
        // The probe starts 0.3 above the ball's centre and travels 0.45 down, ending 0.15 below
        // it. With its radius of 0.2 it reaches 0.35 below the centre, which is 0.1 beneath the
        // ball's lowest point.
        btTransform from(btQuaternion::getIdentity(), at + btVector3(0, 0.3f, 0));
        btTransform to(btQuaternion::getIdentity(), at + btVector3(0, 0.3f - 0.45f, 0));
        btCollisionWorld::ClosestConvexResultCallback sweep(from.getOrigin(), to.getOrigin());
        // The ball was added with Bullet's default group, which isn't in this mask, so the sweep
        // can't hit the ball it starts in. The static objects accept the query because its own
        // group is still the default one.
        sweep.m_collisionFilterMask = GroupOf(12) | GroupOf(13) | GroupOf(15) | GroupOf(16);
        world_.convexSweepTest(&probe_, from, to, sweep);
        grounded_ += sweep.hasHit();
        // Dividing by 1 + drag * dt can't reverse the velocity however large the drag is. With a
        // drag of 1 the ball keeps 1 / 1.02 of its speed, about 98%.
        ball_->setLinearVelocity(ball_->getLinearVelocity() / (1 + drag * kDt));
        // With zero as the substep limit Bullet takes exactly one step of the given length,
        // without splitting or interpolating it.
        world_.stepSimulation(kDt, 0, kDt);
    }

    // Tells whether walls surround the ball: 90 rays, 4 degrees apart, cover the full circle, and
    // the first one that meets no wall ends the test. An enclosed ball therefore costs all 90
    // rays, while an open side may cost only a few. The offset turns the whole fan by that many
    // degrees; with -4, ray 1 points along +x.
    bool Fan(int offset) {
        const btVector3 at = ball_->getWorldTransform().getOrigin();
        for (int k = 0; k < 90; ++k) {
            const float a = static_cast<float>(offset + 4 * k) * SIMD_RADS_PER_DEG;
            const btVector3 dir(std::cos(a), 0, -std::sin(a));
            btCollisionWorld::ClosestRayResultCallback ray(at, at + dir * 100);
            ray.m_collisionFilterMask = GroupOf(CasualGame::Holvi::kWallLayer);
            world_.rayTest(at, at + dir * 100, ray);
            if (!ray.hasHit()) return false;
        }
        return true;
    }

    size_t StaticCount() const { return statics_.size(); }
    long inside_ = 0, grounded_ = 0;

private:
    // Layers as filter groups above Bullet's own six.
    static int GroupOf(int layer) { return 1 << (layer + 6); }

    // Takes ownership of the collision object it makes but not of the shape, which the caller must
    // keep alive in one of the shape vectors. Triggers still overlap the ball but don't push it.
    void AddStatic(btCollisionShape* shape, const btTransform& pose, int layer, bool trigger) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(shape);
        o->setWorldTransform(pose);
        int flags = btCollisionObject::CF_STATIC_OBJECT;
        if (trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        o->setCollisionFlags(flags);
        // Static pieces pair with moving bodies only.
        world_.addCollisionObject(o.get(), GroupOf(layer), btBroadphaseProxy::DefaultFilter);
        statics_.push_back(std::move(o));
    }

    // The declaration order matters. The world is built from the four members before it and must
    // be destroyed ahead of them, and each triangle mesh must outlive the shape that points to it,
    // so meshes_ stands before shapes_.
    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_;
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld world_;
    // The same radius as the sphere collider in the part template.
    btSphereShape ballShape_{0.25f};
    btSphereShape probe_;
    std::vector<std::unique_ptr<btBoxShape>> boxes_;
    std::vector<std::unique_ptr<btTriangleMesh>> meshes_;
    std::vector<std::unique_ptr<btBvhTriangleMeshShape>> shapes_;
    std::vector<std::unique_ptr<btCollisionObject>> statics_;
    std::unique_ptr<btRigidBody> ball_;
};

// The seconds are totals: main divides the frame times by 2000 frames and the fan times by 200
// calls.
struct FrameFigures {
    double engineSeconds = 0, rawSeconds = 0;
    // The ray fan alone, through the engine's queries and raw.
    double engineFanSeconds = 0, rawFanSeconds = 0;
    long engineInside = 0, rawInside = 0;
    size_t rawStatics = 0;
};

FrameFigures FrameVsRawBullet(HolviLevel_Ball& ball, CasualGame::Holvi::ConfigMgr& cfg) {
    // Copied from the scene while the ball is still where the level put it; both halves of every
    // run begin from that position.
    RawLevel raw;
    const Vector3 start = ball.GetTransform().Position();
    FrameFigures f;
    f.rawStatics = raw.StaticCount();
    // Alternating runs, so both halves see the same machine load.
    for (int run = 0; run < kFrameRuns; ++run) {
        ball.GetTransform().SetPosition(start);
        ball.rb->SetVelocity(kShot);
        // This frame runs before the clock starts, so the engine's handling of the teleported ball
        // isn't measured.
        engine::Engine::RunFrame();
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kFramesPerRun; ++i) {
            engine::Engine::RunFrame();
            f.engineInside += ball.isInside;
        }
        f.engineSeconds += Seconds(t0);

        raw.Reset(start, kShot);
        t0 = std::chrono::steady_clock::now();
        // The offset cycles through -4 to 3. As the rays are 4 degrees apart, four steps in a row
        // look along every whole degree, and the eight offsets do so twice.
        for (int i = 0; i < kFramesPerRun; ++i)
            raw.Step(cfg.ballGravity, cfg.ballDrag1, (i % 8) - 4);
        f.rawSeconds += Seconds(t0);
    }
    // Taken before the fan-only loop, which calls Fan directly and adds its results to the figure
    // instead of to raw.inside_. Both inside counts can thus reach 2000 + 200 = 2200.
    f.rawInside = raw.inside_;

    auto t0 = std::chrono::steady_clock::now();
    // Each side tests the place where its own ball ended up. If the two paths have drifted apart,
    // one fan may stop early while the other casts every ray, so compare the inside counts before
    // trusting these times.
    for (int i = 0; i < kFramesPerRun; ++i) f.engineInside += ball.JudgeInsideOrOutside();
    f.engineFanSeconds = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kFramesPerRun; ++i) f.rawInside += raw.Fan((i % 8) - 4);
    f.rawFanSeconds = Seconds(t0);
    return f;
}

}  // namespace

int main() {
    engine::testing::EngineFixture fx(kDt,
                                      [](engine::EngineOptions& o) { o.fixed_delta_time = kDt; });
    // A fixed seed makes repeated runs draw the same random numbers.
    engine::Random::InitState(7);
    render::Renderer::RegisterTypes();
    std::vector<int32_t> ids;
    for (int i = 1; i <= kParts; ++i) ids.push_back(i);
    auto world = CasualGame::Holvi::testing::MakeLevelWorld({ids}, {});
    world.game->running = true;
    CasualGame::Holvi::TamskG::TamskGame::SetInited();

    const Ratio tables = TablesVsPlainSplit(*world.config);
    std::printf("RESULT tables_read_us %.2f\nRESULT tables_plain_split_us %.2f\n",
                tables.ours / kTableRuns * 1e6, tables.base / kTableRuns * 1e6);
    std::printf("RESULT ratio_tables_vs_plain_split %.3f\n", tables.ours / tables.base);

    // The tables of the run above replaced the world's: one level of all ten parts again.
    std::string table = "level\nid,comment\n";
    for (int id : ids) table += std::to_string(id) + ",part\n";
    world.config->levelCfgTextArr = {std::make_shared<assets::TextAsset>(
        "level0", std::vector<std::uint8_t>(table.begin(), table.end()))};
    world.config->ParseLevelTables();
    world.levels->LoadLevel(0);
    std::vector<std::string> templates;
    for (int id : ids) {
        // The text is kept for the JSON baseline and also loaded as the level's template, so both
        // halves work on the same parts. The entries are keyed by the ids in the table just
        // parsed.
        templates.push_back(PartTemplateJson(id));
        world.levels->levelParts[id] = LoadPartTemplate(templates.back());
    }
    const Ratio gen = GenLevelVsJsonParse(*world.levels, templates);
    std::printf("RESULT gen_level_us %.2f\nRESULT part_templates_json_parse_us %.2f\n",
                gen.ours / kGenRuns * 1e6, gen.base / kGenRuns * 1e6);
    std::printf("RESULT ratio_gen_level_vs_json_parse %.3f\n", gen.ours / gen.base);

    auto level = world.levels->curLevel;
    // FrameVsRawBullet takes the ball by reference, so a missing level or ball has to end the
    // program here.
    if (!level || !level->ball) {
        std::printf("no level to roll through\n");
        return 1;
    }
    const FrameFigures frame = FrameVsRawBullet(*level->ball, *world.config);
    const double frames = double(kFrameRuns) * kFramesPerRun;
    std::printf("RESULT raw_static_objects %zu\n", frame.rawStatics);
    std::printf("RESULT frame_engine_us %.2f\nRESULT frame_raw_bullet_us %.2f\n",
                frame.engineSeconds / frames * 1e6, frame.rawSeconds / frames * 1e6);
    std::printf("RESULT ray_fan_engine_us %.2f\nRESULT ray_fan_raw_bullet_us %.2f\n",
                frame.engineFanSeconds / kFramesPerRun * 1e6,
                frame.rawFanSeconds / kFramesPerRun * 1e6);
    std::printf("RESULT inside_count_engine %ld\nRESULT inside_count_raw %ld\n", frame.engineInside,
                frame.rawInside);
    std::printf("RESULT ratio_frame_vs_raw_bullet %.3f\n", frame.engineSeconds / frame.rawSeconds);
    return 0;
}

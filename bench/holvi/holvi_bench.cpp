// Prints RESULT lines for Holvi: a frame of the ball rolling through a level of 10 parts with 40
// polyline wall segments each, run by the engine, against the raw Bullet work of the same step.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include <engine/random.h>
#include <engine/scene.h>
#include <engine/testing/engine_fixture.h>
#include <engine/transform.h>

#include "holvi/config_mgr.h"
#include "holvi/holvi_level_ball.h"
#include "holvi/level_builders.h"
#include "physics3d/collider.h"
#include "physics3d/physics.h"
#include "physics3d/rigidbody.h"

namespace {

using CasualGame::Holvi::GenerateLinearMeshTest;
using CasualGame::Holvi::HolviLevel_Ball;
using engine::Vector3;

constexpr int kParts = 10;
constexpr int kSegmentsPerPart = 40;
constexpr float kPartLength = 10;
constexpr float kHalfWidth = 3;
constexpr float kWallWidth = 0.2f;
constexpr float kWallHeight = 1;
constexpr float kDt = 0.02f;
constexpr int kFramesPerRun = 200;
constexpr int kRuns = 10;
constexpr float kBallRadius = 0.25f;
constexpr float kBallSpeed = 20;
constexpr int kGroundLayer = 12;

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One wall segment: the mesh the level builders make for it.
struct Segment {
    std::vector<Vector3> vertices;
    std::vector<int32_t> triangles;
};

// Two wavy rails per part, 20 segments each, and a cap at each end of the level.
std::vector<Segment> LevelWalls() {
    std::vector<Segment> out;
    const int perRail = kSegmentsPerPart / 2;
    const float step = kPartLength / perRail;
    auto railPoint = [&](float side, int k) {
        const float z = step * static_cast<float>(k);
        return Vector3{side * (kHalfWidth + 0.3f * std::sin(z * 0.7f)), 0, z};
    };
    const int total = kParts * perRail;
    for (float side : {-1.0f, 1.0f})
        for (int k = 0; k < total; ++k) {
            std::optional<Vector3> before, after;
            if (k > 0) before = railPoint(side, k - 1);
            if (k + 1 < total) after = railPoint(side, k + 2);
            auto mesh = GenerateLinearMeshTest::GenerateTest(
                before, railPoint(side, k), railPoint(side, k + 1), after, kWallWidth, kWallHeight);
            out.push_back({mesh->vertices, {mesh->Triangles().begin(), mesh->Triangles().end()}});
        }
    const float end = kPartLength * kParts;
    for (float z : {-0.1f, end + 0.1f}) {
        auto mesh = GenerateLinearMeshTest::GenerateTest(std::nullopt, {-kHalfWidth - 1, 0, z},
                                                         {kHalfWidth + 1, 0, z}, std::nullopt,
                                                         kWallWidth, kWallHeight);
        out.push_back({mesh->vertices, {mesh->Triangles().begin(), mesh->Triangles().end()}});
    }
    return out;
}

Vector3 FloorCentre(int part) {
    return {0, -0.5f, kPartLength * (static_cast<float>(part) + 0.5f)};
}
const Vector3 kFloorSize{2 * kHalfWidth + 4, 1, kPartLength};
const Vector3 kBallStart{0, kBallRadius, 1};

// ---- through the engine ----

struct EngineLevel {
    engine::Handle<HolviLevel_Ball> ball;
};

EngineLevel BuildEngineLevel(const std::vector<Segment>& walls) {
    for (int p = 0; p < kParts; ++p) {
        auto floor = engine::SceneObject::Create("floor");
        floor->SetLayer(kGroundLayer);
        floor->GetTransform().SetPosition(FloorCentre(p));
        floor->AddComponent<engine::BoxCollider>()->size = kFloorSize;
    }
    for (const Segment& s : walls) {
        auto wall = engine::SceneObject::Create("wall");
        wall->SetLayer(CasualGame::Holvi::kWallLayer);
        auto mesh = wall->AddComponent<engine::MeshCollider>();
        mesh->vertices = s.vertices;
        mesh->triangles = s.triangles;
        mesh->MarkChanged();
    }
    auto o = engine::SceneObject::Create("Ball");
    o->GetTransform().SetPosition(kBallStart);
    o->AddComponent<engine::Rigidbody>();
    auto child = engine::SceneObject::Create("Sphere");
    child->SetParent(o, false);
    child->AddComponent<engine::SphereCollider>()->radius = kBallRadius;
    EngineLevel level;
    level.ball = o->AddComponent<HolviLevel_Ball>();
    level.ball->SetState(0);
    return level;
}

void ResetEngineBall(EngineLevel& level) {
    auto& ball = *level.ball;
    ball.GetTransform().SetPosition(kBallStart);
    ball.rb->SetVelocity({0, 0, kBallSpeed});
}

// ---- raw Bullet ----

class RawLevel {
public:
    explicit RawLevel(const std::vector<Segment>& walls)
        : dispatcher_(&config_),
          world_(&dispatcher_, &broadphase_, &solver_, &config_),
          floorShape_(btVector3(kFloorSize.x, kFloorSize.y, kFloorSize.z) * 0.5f),
          ballShape_(kBallRadius),
          probe_(0.2f) {
        world_.setGravity({0, engine::Physics::Gravity().y, 0});
        for (int p = 0; p < kParts; ++p) {
            const Vector3 c = FloorCentre(p);
            AddStatic(&floorShape_, {c.x, c.y, c.z}, kGroundGroup);
        }
        for (const Segment& s : walls) {
            auto mesh = std::make_unique<btTriangleMesh>();
            for (size_t i = 0; i < s.triangles.size(); i += 3) {
                auto v = [&](size_t k) {
                    const Vector3 p = s.vertices[static_cast<size_t>(s.triangles[i + k])];
                    return btVector3(p.x, p.y, p.z);
                };
                mesh->addTriangle(v(0), v(1), v(2));
            }
            auto shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
            AddStatic(shape.get(), {0, 0, 0}, kWallGroup);
            meshes_.push_back(std::move(mesh));
            shapes_.push_back(std::move(shape));
        }
        btVector3 inertia;
        ballShape_.calculateLocalInertia(1, inertia);
        ball_ = std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(1, nullptr, &ballShape_, inertia));
        ball_->setActivationState(DISABLE_DEACTIVATION);
        world_.addRigidBody(ball_.get());
        Reset();
    }
    ~RawLevel() {
        world_.removeRigidBody(ball_.get());
        for (auto& o : statics_) world_.removeCollisionObject(o.get());
    }

    void Reset() {
        ball_->setWorldTransform(
            btTransform(btQuaternion::getIdentity(), {kBallStart.x, kBallStart.y, kBallStart.z}));
        ball_->setLinearVelocity({0, 0, kBallSpeed});
        ball_->setAngularVelocity({0, 0, 0});
    }

    // The ball's step: no rising, the ray fan, its gravity, the ground sweep, drag, world step.
    void Step(float gravity, float drag, int offset) {
        btVector3 v = ball_->getLinearVelocity();
        if (v.y() > 0) ball_->setLinearVelocity({v.x(), 0, v.z()});
        const btVector3 at = ball_->getWorldTransform().getOrigin();
        inside_ += Fan(at, offset);
        ball_->applyCentralForce({0, -gravity, 0});
        btTransform from(btQuaternion::getIdentity(), at + btVector3(0, 0.3f, 0));
        btTransform to(btQuaternion::getIdentity(), at + btVector3(0, 0.3f - 0.45f, 0));
        btCollisionWorld::ClosestConvexResultCallback sweep(from.getOrigin(), to.getOrigin());
        sweep.m_collisionFilterMask = kGroundGroup | kWallGroup;
        world_.convexSweepTest(&probe_, from, to, sweep);
        grounded_ += sweep.hasHit();
        ball_->setLinearVelocity(ball_->getLinearVelocity() / (1 + drag * kDt));
        world_.stepSimulation(kDt, 0, kDt);
    }

    bool Fan(int offset) { return Fan(ball_->getWorldTransform().getOrigin(), offset); }

    long inside_ = 0, grounded_ = 0;

private:
    static constexpr int kGroundGroup = 64;
    static constexpr int kWallGroup = 128;

    void AddStatic(btCollisionShape* shape, btVector3 at, int group) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(shape);
        o->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
        o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        // Static pieces pair with moving bodies only; the group tells floors from walls.
        world_.addCollisionObject(o.get(), group, btBroadphaseProxy::DefaultFilter);
        statics_.push_back(std::move(o));
    }

    bool Fan(const btVector3& at, int offset) {
        for (int k = 0; k < 90; ++k) {
            const float a = static_cast<float>(offset + 4 * k) * SIMD_RADS_PER_DEG;
            const btVector3 dir(std::cos(a), 0, -std::sin(a));
            btCollisionWorld::ClosestRayResultCallback ray(at, at + dir * 100);
            ray.m_collisionFilterMask = kWallGroup;
            world_.rayTest(at, at + dir * 100, ray);
            if (!ray.hasHit()) return false;
        }
        return true;
    }

    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_;
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld world_;
    btBoxShape floorShape_;
    btSphereShape ballShape_;
    btSphereShape probe_;
    std::vector<std::unique_ptr<btTriangleMesh>> meshes_;
    std::vector<std::unique_ptr<btBvhTriangleMeshShape>> shapes_;
    std::vector<std::unique_ptr<btCollisionObject>> statics_;
    std::unique_ptr<btRigidBody> ball_;
};

struct FrameFigures {
    double engineSeconds = 0, rawSeconds = 0;
    // The ray fan alone, through the engine's queries and raw.
    double engineFanSeconds = 0, rawFanSeconds = 0;
    long engineInside = 0, rawInside = 0;
};

FrameFigures FrameVsRawBullet() {
    engine::testing::EngineFixture fx(kDt,
                                      [](engine::EngineOptions& o) { o.fixed_delta_time = kDt; });
    engine::RegisterPhysics3DTypes();
    engine::Random::InitState(7);
    const std::vector<Segment> walls = LevelWalls();
    EngineLevel level = BuildEngineLevel(walls);
    RawLevel raw(walls);
    auto& cfg = *CasualGame::Holvi::ConfigMgr::Instance();
    FrameFigures f;
    // Alternating runs, so both halves see the same machine load.
    for (int run = 0; run < kRuns; ++run) {
        ResetEngineBall(level);
        engine::Engine::RunFrame();
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFramesPerRun; ++i) {
            engine::Engine::RunFrame();
            f.engineInside += level.ball->isInside;
        }
        f.engineSeconds += Seconds(start);

        raw.Reset();
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFramesPerRun; ++i)
            raw.Step(cfg.ballGravity, cfg.ballDrag1, (i % 8) - 4);
        f.rawSeconds += Seconds(start);
    }
    f.rawInside = raw.inside_;

    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFramesPerRun; ++i) f.engineInside += level.ball->JudgeInsideOrOutside();
    f.engineFanSeconds = Seconds(start);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFramesPerRun; ++i) f.rawInside += raw.Fan((i % 8) - 4);
    f.rawFanSeconds = Seconds(start);
    return f;
}

}  // namespace

int main() {
    const FrameFigures frame = FrameVsRawBullet();
    const double frames = double(kRuns) * kFramesPerRun;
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

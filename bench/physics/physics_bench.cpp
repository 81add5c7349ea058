// Prints RESULT lines: engine 2D and 3D physics against the raw libraries for one scene
// (1,000 balls over a tray, 500 steps of 0.02 s, a tenth with a contact-counting component).
// Each side runs several times on a fresh scene, engine and raw runs taking turns; the figures
// are the medians of the stepping loop's thread CPU time.
#include <box2d/box2d.h>
#include <btBulletDynamicsCommon.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <engine/receivers.h>
#include <engine/scene.h>
#include <engine/testing/engine_fixture.h>

#include "physics2d/collider2d.h"
#include "physics2d/physics2d.h"
#include "physics2d/rigidbody2d.h"
#include "physics3d/collider.h"
#include "physics3d/physics.h"
#include "physics3d/rigidbody.h"

namespace {

constexpr int kBodies = 1000;
constexpr int kSteps = 500;
constexpr float kDt = 0.02f;

float X(int i) {
    return static_cast<float>(i % 50) * 1.1f - 27.5f;
}
float Y(int i) {
    return 1 + static_cast<float>(i / 50) * 1.1f;
}

// Both sides step on the calling thread alone, so its CPU time is what the work cost; unlike
// wall time it leaves out the time other processes on a shared machine hold the core.
double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Times the stepping loop of one run: CPU seconds of this thread and wall seconds.
struct Span {
    double cpu = 0, wall = 0;
};
class Stopwatch {
public:
    void Start() {
        wall_ = std::chrono::steady_clock::now();
        cpu_ = ThreadSeconds();
    }
    Span Stop() const {
        double cpu = ThreadSeconds() - cpu_;
        double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count();
        return {cpu, wall};
    }

private:
    std::chrono::steady_clock::time_point wall_;
    double cpu_ = 0;
};

// What a run left: the same scene gives the same figures on every run of a side.
struct Outcome {
    double height_sum = 0;  // balls' heights summed at the end
    int awake = 0;          // 2D: bodies the library keeps awake
    int settled = 0;        // 3D: balls slower than kSettledSpeed
};
constexpr float kSettledSpeed = 0.01f;

long g_contacts = 0;

class Counter2D : public engine::Component, public engine::CollisionReceiver2D {
    void OnCollisionEnter2D(const engine::Collision2D&) override { ++g_contacts; }
};
class Counter3D : public engine::Component, public engine::CollisionReceiver {
    void OnCollisionEnter(const engine::Collision&) override { ++g_contacts; }
};

Span Engine2D(Outcome& out) {
    engine::testing::EngineFixture fx(kDt,
                                      [](engine::EngineOptions& o) { o.fixed_delta_time = kDt; });
    auto tray = engine::SceneObject::Create("tray");
    tray->GetTransform().SetPosition({0, -0.5f, 0});
    tray->AddComponent<engine::BoxCollider2D>()->size = {60, 1};
    for (int i = 0; i < kBodies; ++i) {
        auto o = engine::SceneObject::Create("ball");
        o->GetTransform().SetPosition({X(i), Y(i), 0});
        o->AddComponent<engine::Rigidbody2D>();
        o->AddComponent<engine::CircleCollider2D>()->radius = 0.5f;
        if (i % 10 == 0) o->AddComponent<Counter2D>();
    }
    Stopwatch clock;
    clock.Start();
    engine::Engine::RunFrames(kSteps);
    Span span = clock.Stop();
    out = {};
    for (auto& rb : engine::FindComponents<engine::Rigidbody2D>()) {
        out.awake += rb->IsAwake();
        out.height_sum += rb->Position().y;
    }
    return span;
}

struct Listener2D : b2ContactListener {
    void BeginContact(b2Contact*) override { ++g_contacts; }
};

Span Raw2D(Outcome& out) {
    b2World world({0, -9.81f});
    Listener2D listener;
    world.SetContactListener(&listener);
    b2BodyDef tray_def;
    tray_def.position = {0, -0.5f};
    // As the engine builds a box: its corners in this order, no rounded skin (edge radius 0).
    const b2Vec2 corners[4] = {{-30, -0.5f}, {30, -0.5f}, {30, 0.5f}, {-30, 0.5f}};
    b2PolygonShape tray_shape;
    tray_shape.Set(corners, 4);
    tray_shape.m_radius = 0;
    // The engine's defaults: friction 0.4, each ball of mass 1.
    b2FixtureDef tray_fixture;
    tray_fixture.shape = &tray_shape;
    tray_fixture.friction = 0.4f;
    b2CircleShape ball;
    ball.m_radius = 0.5f;
    b2FixtureDef ball_fixture;
    ball_fixture.shape = &ball;
    ball_fixture.friction = 0.4f;
    // Built in the engine's order (the library's results depend on it): every ball's body, then
    // the tray's body and the shapes, the tray's first; with the engine's default angular drag
    // and its way of setting the mass (1, the inertia scaled alike).
    std::vector<b2Body*> balls;
    for (int i = 0; i < kBodies; ++i) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = {X(i), Y(i)};
        def.angularDamping = 0.05f;
        balls.push_back(world.CreateBody(&def));
    }
    world.CreateBody(&tray_def)->CreateFixture(&tray_fixture);
    for (b2Body* b : balls) {
        b->CreateFixture(&ball_fixture);
        b2MassData mass;
        b->GetMassData(&mass);
        mass.I *= 1 / mass.mass;
        mass.mass = 1;
        b->SetMassData(&mass);
    }
    Stopwatch clock;
    clock.Start();
    long touching = 0;
    for (int s = 0; s < kSteps; ++s) {
        world.Step(kDt, 8, 3);
        for (b2Contact* c = world.GetContactList(); c; c = c->GetNext())
            touching += c->IsTouching();
    }
    Span span = clock.Stop();
    g_contacts += touching > 0;
    out = {};
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody) {
            out.awake += b->IsAwake();
            out.height_sum += b->GetPosition().y;
        }
    return span;
}

Span Engine3D(Outcome& out) {
    engine::testing::EngineFixture fx(kDt,
                                      [](engine::EngineOptions& o) { o.fixed_delta_time = kDt; });
    auto tray = engine::SceneObject::Create("tray");
    tray->GetTransform().SetPosition({0, -0.5f, 0});
    tray->AddComponent<engine::BoxCollider>()->size = {60, 1, 60};
    for (int i = 0; i < kBodies; ++i) {
        auto o = engine::SceneObject::Create("ball");
        o->GetTransform().SetPosition({X(i), Y(i), 0});
        o->AddComponent<engine::Rigidbody>();
        o->AddComponent<engine::SphereCollider>()->radius = 0.5f;
        if (i % 10 == 0) o->AddComponent<Counter3D>();
    }
    Stopwatch clock;
    clock.Start();
    engine::Engine::RunFrames(kSteps);
    Span span = clock.Stop();
    out = {};
    for (auto& rb : engine::FindComponents<engine::Rigidbody>()) {
        out.settled += rb->Velocity().Magnitude() < kSettledSpeed;
        out.height_sum += rb->Owner().GetTransform().Position().y;
    }
    return span;
}

// The engine's material rule for two default materials: the frictions (0.6 each) averaged.
btScalar AverageFriction(const btCollisionObject* a, const btCollisionObject* b) {
    return (a->getFriction() + b->getFriction()) / 2;
}
btScalar AverageRestitution(const btCollisionObject* a, const btCollisionObject* b) {
    return (a->getRestitution() + b->getRestitution()) / 2;
}

Span Raw3D(Outcome& out) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity({0, -9.81f, 0});
    auto friction = gCalculateCombinedFrictionCallback;
    auto restitution = gCalculateCombinedRestitutionCallback;
    gCalculateCombinedFrictionCallback = &AverageFriction;
    gCalculateCombinedRestitutionCallback = &AverageRestitution;
    constexpr float kFriction = 0.6f;      // the engine's default material
    constexpr float kAngularDrag = 0.05f;  // the engine's default, applied as it applies it
    // Built in the engine's order (the library's results depend on it): every ball's body
    // (massless, no shape yet), then the tray as a static object, then each ball gets its sphere
    // and its mass, with the inertia the engine takes from a compound of the ball's colliders.
    btEmptyShape empty;
    btSphereShape ball(0.5f);
    btCompoundShape compound;
    compound.addChildShape(btTransform::getIdentity(), &ball);
    btVector3 inertia;
    compound.calculateLocalInertia(1, inertia);
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (int i = 0; i < kBodies; ++i) {
        auto b = std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &empty));
        b->setWorldTransform(btTransform(btQuaternion::getIdentity(), {X(i), Y(i), 0}));
        b->setInterpolationWorldTransform(b->getWorldTransform());
        world.addRigidBody(b.get());
        bodies.push_back(std::move(b));
    }
    btBoxShape tray_shape({30, 0.5f, 30});
    btCollisionObject tray;
    tray.setCollisionShape(&tray_shape);
    tray.setWorldTransform(btTransform(btQuaternion::getIdentity(), {0, -0.5f, 0}));
    tray.setFriction(kFriction);
    tray.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    world.addCollisionObject(&tray, btBroadphaseProxy::StaticFilter,
                             btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    for (auto& b : bodies) {  // the engine files each ball's body again under its layer
        world.removeRigidBody(b.get());
        world.addRigidBody(b.get(), btBroadphaseProxy::StaticFilter,
                           btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    }
    for (auto& b : bodies) {
        world.removeRigidBody(b.get());
        b->setCollisionShape(&ball);
        b->setFriction(kFriction);
        b->setFlags(0);  // the engine leaves out the library's default gyroscopic term
        b->setMassProps(1, inertia);
        b->updateInertiaTensor();
        world.addRigidBody(b.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        // As a body made dynamic from the start, kept awake as the engine keeps its bodies, so
        // both sides simulate the same scene and end with the same heights.
        b->setActivationState(DISABLE_DEACTIVATION);
    }
    Stopwatch clock;
    clock.Start();
    long touching = 0;
    const float drag = 1 + kAngularDrag * kDt;
    for (int s = 0; s < kSteps; ++s) {
        for (auto& b : bodies) b->setAngularVelocity(b->getAngularVelocity() / drag);
        world.stepSimulation(kDt, 0, kDt);
        for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
            const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
            const btScalar threshold = manifold->getContactBreakingThreshold();
            for (int k = 0; k < manifold->getNumContacts(); ++k)
                touching += manifold->getContactPoint(k).getDistance() <= threshold;
        }
    }
    Span span = clock.Stop();
    g_contacts += touching > 0;
    out = {};
    for (auto& b : bodies) {
        out.settled += b->getLinearVelocity().length() < kSettledSpeed;
        out.height_sum += b->getWorldTransform().getOrigin().y();
    }
    for (auto& b : bodies) world.removeRigidBody(b.get());
    world.removeCollisionObject(&tray);
    gCalculateCombinedFrictionCallback = friction;
    gCalculateCombinedRestitutionCallback = restitution;
    return span;
}

// One side of the comparison: its runs and what its last run left.
struct Side {
    Side(const char* n, Span (*r)(Outcome&)) : name(n), run(r) {}
    const char* name;
    Span (*run)(Outcome&);
    bool on = false;
    std::vector<Span> spans;
    Outcome outcome;
    double Median() const {
        if (spans.empty()) return 1;
        std::vector<double> cpu;
        for (const Span& s : spans) cpu.push_back(s.cpu);
        std::sort(cpu.begin(), cpu.end());
        size_t n = cpu.size();
        return n % 2 ? cpu[n / 2] : (cpu[n / 2 - 1] + cpu[n / 2]) / 2;
    }
    void Run() {
        if (on) spans.push_back(run(outcome));
    }
};

constexpr int kRuns = 7;

}  // namespace

// physics [2d|3d|engine2d|engine3d|box2d|bullet] [runs]: a part runs only that half or side (for
// profiling; one run unless a count is given); the ratios then show only it.
int main(int argc, char** argv) {
    engine::RegisterPhysics2DTypes();
    engine::RegisterPhysics3DTypes();
    std::string only = argc > 1 ? argv[1] : "";
    Side box2d{"box2d", Raw2D}, engine2d{"engine2d", Engine2D}, bullet{"bullet", Raw3D},
        engine3d{"engine3d", Engine3D};
    box2d.on = only.empty() || only == "2d" || only == "box2d";
    engine2d.on = only.empty() || only == "2d" || only == "engine2d";
    bullet.on = only.empty() || only == "3d" || only == "bullet";
    engine3d.on = only.empty() || only == "3d" || only == "engine3d";
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : (only.empty() ? kRuns : 1);
    // Raw and engine runs take turns, each pair in the other order than the last, so that drift
    // in the machine's load falls on both sides alike.
    for (int r = 0; r < runs; ++r) {
        Side* pairs[2][2] = {{&box2d, &engine2d}, {&bullet, &engine3d}};
        for (auto& pair : pairs) {
            pair[r % 2]->Run();
            pair[1 - r % 2]->Run();
        }
        std::printf("run %d:", r + 1);
        for (Side* s : {&box2d, &engine2d, &bullet, &engine3d})
            if (s->on)
                std::printf(" %s %.4f s (wall %.4f)", s->name, s->spans.back().cpu,
                            s->spans.back().wall);
        std::printf("\n");
    }
    if (box2d.on || engine2d.on)
        std::printf(
            "RESULT awake_bodies_2d %d\nRESULT raw_awake_bodies_2d %d\n"
            "RESULT height_sum_2d %.4f\nRESULT raw_height_sum_2d %.4f\n",
            engine2d.outcome.awake, box2d.outcome.awake, engine2d.outcome.height_sum,
            box2d.outcome.height_sum);
    if (bullet.on || engine3d.on)
        std::printf(
            "RESULT settled_bodies_3d %d\nRESULT raw_settled_bodies_3d %d\n"
            "RESULT height_sum_3d %.4f\nRESULT raw_height_sum_3d %.4f\n",
            engine3d.outcome.settled, bullet.outcome.settled, engine3d.outcome.height_sum,
            bullet.outcome.height_sum);
    double raw2d = box2d.Median(), ours2d = engine2d.Median();
    double raw3d = bullet.Median(), ours3d = engine3d.Median();
    double r2 = ours2d / raw2d, r3 = ours3d / raw3d;
    std::printf("RESULT runs %d\n", runs);
    std::printf("RESULT box2d_seconds %.4f\nRESULT engine2d_seconds %.4f\n", raw2d, ours2d);
    std::printf("RESULT bullet_seconds %.4f\nRESULT engine3d_seconds %.4f\n", raw3d, ours3d);
    std::printf("RESULT ratio_2d_vs_box2d %.3f\nRESULT ratio_3d_vs_bullet %.3f\n", r2, r3);
    std::printf("RESULT ratio_vs_raw %.3f\n", r2 > r3 ? r2 : r3);
    return 0;
}

// Prints RESULT lines: engine 2D and 3D physics against the raw libraries for one scene
// (1,000 balls over a tray, 500 steps of 0.02 s, a tenth with a contact-counting component).
#include <box2d/box2d.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cstdio>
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

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long g_contacts = 0;
int g_awake2d = 0, g_raw_awake2d = 0;
double g_height2d = 0, g_raw_height2d = 0;  // summed over the balls at the end

class Counter2D : public engine::Component, public engine::CollisionReceiver2D {
    void OnCollisionEnter2D(const engine::Collision2D&) override { ++g_contacts; }
};
class Counter3D : public engine::Component, public engine::CollisionReceiver {
    void OnCollisionEnter(const engine::Collision&) override { ++g_contacts; }
};

double Engine2D() {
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
    auto start = std::chrono::steady_clock::now();
    engine::Engine::RunFrames(kSteps);
    double seconds = Seconds(start);
    for (auto& rb : engine::FindComponents<engine::Rigidbody2D>()) {
        g_awake2d += rb->IsAwake();
        g_height2d += rb->Position().y;
    }
    return seconds;
}

struct Listener2D : b2ContactListener {
    void BeginContact(b2Contact*) override { ++g_contacts; }
};

double Raw2D() {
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
    auto start = std::chrono::steady_clock::now();
    long touching = 0;
    for (int s = 0; s < kSteps; ++s) {
        world.Step(kDt, 8, 3);
        for (b2Contact* c = world.GetContactList(); c; c = c->GetNext())
            touching += c->IsTouching();
    }
    double seconds = Seconds(start);
    g_contacts += touching > 0;
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody) {
            g_raw_awake2d += b->IsAwake();
            g_raw_height2d += b->GetPosition().y;
        }
    return seconds;
}

double Engine3D() {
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
    auto start = std::chrono::steady_clock::now();
    engine::Engine::RunFrames(kSteps);
    return Seconds(start);
}

double Raw3D() {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity({0, -9.81f, 0});
    btBoxShape tray_shape({30, 0.5f, 30});
    btRigidBody tray(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &tray_shape));
    tray.setWorldTransform(btTransform(btQuaternion::getIdentity(), {0, -0.5f, 0}));
    world.addRigidBody(&tray);
    btSphereShape ball(0.5f);
    btVector3 inertia;
    ball.calculateLocalInertia(1, inertia);
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (int i = 0; i < kBodies; ++i) {
        auto b = std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(1, nullptr, &ball, inertia));
        b->setWorldTransform(btTransform(btQuaternion::getIdentity(), {X(i), Y(i), 0}));
        world.addRigidBody(b.get());
        bodies.push_back(std::move(b));
    }
    auto start = std::chrono::steady_clock::now();
    long touching = 0;
    for (int s = 0; s < kSteps; ++s) {
        world.stepSimulation(kDt, 0, kDt);
        for (int m = 0; m < dispatcher.getNumManifolds(); ++m)
            touching += dispatcher.getManifoldByIndexInternal(m)->getNumContacts() > 0;
    }
    g_contacts += touching > 0;
    for (auto& b : bodies) world.removeRigidBody(b.get());
    world.removeRigidBody(&tray);
    return Seconds(start);
}

}  // namespace

// An argument "2d" or "3d" runs only that half (for profiling); the ratios then show only it.
// "engine2d" runs only the engine's 2D side, for profiling it alone.
int main(int argc, char** argv) {
    engine::RegisterPhysics2DTypes();
    engine::RegisterPhysics3DTypes();
    std::string only = argc > 1 ? argv[1] : "";
    double raw2d = 1, ours2d = 1, raw3d = 1, ours3d = 1;
    bool run2d = only != "3d", run3d = only != "2d" && only != "engine2d";
    if (run2d && only != "engine2d") raw2d = Raw2D();
    if (run2d) ours2d = Engine2D();
    if (run3d) raw3d = Raw3D(), ours3d = Engine3D();
    double r2 = ours2d / raw2d, r3 = ours3d / raw3d;
    if (run2d)
        std::printf(
            "RESULT awake_bodies_2d %d\nRESULT raw_awake_bodies_2d %d\n"
            "RESULT height_sum_2d %.4f\nRESULT raw_height_sum_2d %.4f\n",
            g_awake2d, g_raw_awake2d, g_height2d, g_raw_height2d);
    std::printf("RESULT box2d_seconds %.4f\nRESULT engine2d_seconds %.4f\n", raw2d, ours2d);
    std::printf("RESULT bullet_seconds %.4f\nRESULT engine3d_seconds %.4f\n", raw3d, ours3d);
    std::printf("RESULT ratio_2d_vs_box2d %.3f\nRESULT ratio_3d_vs_bullet %.3f\n", r2, r3);
    std::printf("RESULT ratio_vs_raw %.3f\n", r2 > r3 ? r2 : r3);
    return 0;
}

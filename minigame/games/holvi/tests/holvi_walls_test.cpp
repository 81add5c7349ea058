// Walls: colours by type once set up, the hit handler by wall type (sounds, lives, bounce push,
// follow state), the wrong-bounce correction, and a real Bullet hit through the wall's relay.
#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/random.h"
#include "engine/testing/engine_fixture.h"
#include "engine/transform.h"
#include "holvi/holvi_level_ball.h"
#include "holvi/holvi_level_wall.h"
#include "holvi_test_game.h"
#include "physics3d/physics.h"
#include "render/material.h"
#include "render/shader.h"
#include "tamskg/mono_func.h"

namespace {

using CasualGame::Holvi::HolviLevel_Ball;
using CasualGame::Holvi::HolviLevel_Wall;
using CasualGame::Holvi::WallType2;
using engine::Color;
using engine::Vector3;
using holvi_testing::RunFor;
using holvi_testing::TestGame;
namespace TamskG = CasualGame::Holvi::TamskG;

bool Near(Color a, Color b) {
    return std::abs(a.r - b.r) < 1e-3f && std::abs(a.g - b.g) < 1e-3f &&
           std::abs(a.b - b.b) < 1e-3f && std::abs(a.a - b.a) < 1e-3f;
}

// Members are built in declaration order and destroyed in reverse, so the engine fixture exists
// before the game and outlives it.
struct Scene {
    engine::testing::EngineFixture fixture{
        0.02, [](engine::EngineOptions& o) { o.fixed_delta_time = 0.02; }};
    TestGame game;

    Scene() {
        engine::RegisterPhysics3DTypes();
        // A fixed seed makes the engine's random draws repeat from run to run.
        engine::Random::InitState(3);
        game.Open();
        auto ground = engine::SceneObject::Create("ground");
        ground->SetLayer(12);
        // The box is 1 high and centred at y -0.5, so its top lies at y 0. A ball of radius 0.25
        // placed at y 0.25 starts just touching it.
        ground->GetTransform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<engine::BoxCollider>()->size = {40, 1, 40};
    }

    engine::Handle<HolviLevel_Wall> Wall(WallType2 type, Vector3 at = {0, 0.5f, 5},
                                         bool follow = false) {
        auto o = engine::SceneObject::Create("wall");
        o->SetLayer(13);
        o->GetTransform().SetPosition(at);
        auto renderer = o->AddComponent<render::MeshRenderer>();
        // Each wall gets a material of its own, so colours set on one wall cannot show up on
        // another.
        renderer->SetSharedMaterial(
            std::make_shared<render::Material>(render::Shader::Find("Standard")));
        auto collider = engine::SceneObject::Create("collider");
        collider->SetParent(o, false);
        collider->SetLayer(13);
        collider->AddComponent<engine::BoxCollider>()->size = {10, 1, 0.5f};
        // The box sits on the child while HolviLevel_Wall sits on the parent, so a physical
        // contact has to pass through this relay to reach OnHit.
        collider->AddComponent<TamskG::MonoFunc::TamskFunc_OnCollideEnter>();
        auto wall = o->AddComponent<HolviLevel_Wall>();
        // Type and follow are set before any frame runs. A test must then run frames before it
        // hits the wall, because set-up finishes over several of them.
        wall->wallType = type;
        wall->follow = follow;
        return wall;
    }
    engine::Handle<HolviLevel_Ball> Ball(Vector3 at = {0, 0.25f, 0}) {
        auto o = engine::SceneObject::Create("Ball");
        // The tag matters: the hit handler ignores an object that is not tagged "Player".
        o->SetTag("Player");
        o->GetTransform().SetPosition(at);
        o->AddComponent<engine::Rigidbody>();
        auto sphere = engine::SceneObject::Create("Sphere");
        sphere->SetParent(o, false);
        sphere->AddComponent<engine::SphereCollider>()->radius = 0.25f;
        auto ball = o->AddComponent<HolviLevel_Ball>();
        // The state starts at 0, so a test that later reads 2 knows that the hit changed it.
        ball->SetState(0);
        return ball;
    }
    // A contact of the ball on the wall, the normal pointing from the ball to the wall.
    static engine::Collision HitBy(const HolviLevel_Ball& ball, Vector3 normal = {0, 0, 1}) {
        // Lets a test call OnHit directly without stepping the physics. The single contact point
        // is the ball's centre, not a point on the wall's surface.
        engine::Collision c;
        c.gameObject = ball.OwnerHandle();
        c.rigidbody = ball.rb;
        c.contacts.push_back({ball.GetTransform().Position(), normal, 0});
        return c;
    }
};

TEST(HolviWalls, TypeColoursAfterSetUp) {
    Scene scene;
    struct Case {
        WallType2 type;
        Color color, emission, flicker;
    };
    for (Case c : {Case{WallType2::Normal,
                        {0.88f, 0.88f, 0.88f, 1},
                        {0.23f, 0.23f, 0.23f, 1},
                        {0, 0.54f, 0.88f, 1}},
                   Case{WallType2::Bounce,
                        {0.15f, 0.84f, 0.1f, 1},
                        {0.12f, 0.4f, 0.16f, 1},
                        {0.89f, 0.39f, 0, 1}},
                   Case{WallType2::Death,
                        {0.84f, 0.1f, 0.1f, 1},
                        {0.53f, 0.07f, 0.07f, 1},
                        {0.61f, 0, 0.76f, 1}}}) {
        SCOPED_TRACE(int(c.type));
        auto wall = scene.Wall(c.type);
        // Four frames are run in two halves so that both sides of the readiness limit are seen: no
        // flicker after two, flicker present after four.
        engine::Engine::RunFrames(2);
        EXPECT_FALSE(wall->flicker);  // ready only after three frames
        engine::Engine::RunFrames(2);
        // ASSERT rather than EXPECT, because the lines below dereference flicker. A failure here
        // ends the whole test, including the remaining types.
        ASSERT_TRUE(wall->flicker);
        auto material = wall->meshRenderer->GetMaterial();
        EXPECT_TRUE(Near(material->GetColor("_Color"), c.color));
        EXPECT_TRUE(Near(material->GetColor("_EmissionColor"), c.emission));
        EXPECT_TRUE(Near(wall->flicker->FlickerColor, c.flicker));
        EXPECT_TRUE(wall->feelPlayer->IsInitialized());
        EXPECT_TRUE(wall->mmfScale);
        EXPECT_TRUE(wall->scaleShake);
    }
}

// A Death wall costs a ball that has not passed one life: 2 becomes 1 with a second sound, while 1
// becomes 0 with the strike sound alone and the ball frozen. A passed ball keeps its 2 lives, as
// do balls hitting Normal and Bounce walls.
TEST(HolviWalls, HitsByWallTypeAndBallState) {
    struct Case {
        const char* name;
        WallType2 type;
        int lives;
        bool passed;
        std::vector<std::string> sounds;
        int livesAfter;
        bool stopped;
    };
    for (const Case& c : {
             Case{"death, two lives",
                  WallType2::Death,
                  2,
                  false,
                  {"ball_strike", "Wall_Not_Collision"},
                  1,
                  false},
             Case{"death, last life", WallType2::Death, 1, false, {"ball_strike"}, 0, true},
             Case{"death, passed", WallType2::Death, 2, true, {"ball_strike"}, 2, false},
             Case{"normal", WallType2::Normal, 2, false, {"ball_strike"}, 2, false},
             Case{"bounce", WallType2::Bounce, 2, false, {"ball_strike"}, 2, false},
         }) {
        SCOPED_TRACE(c.name);
        // A new scene for each case keeps lives, recorded sounds and the ball's hit cooldown from
        // carrying over into the next one.
        Scene scene;
        auto wall = scene.Wall(c.type);
        auto ball = scene.Ball();
        engine::Engine::RunFrames(4);
        // Lives and passed are written after the set-up frames and right before the hit, so
        // nothing that runs in those frames can change them.
        ball->lifeCount = c.lives;
        ball->passed = c.passed;
        ball->rb->SetVelocity({0, 0, 3});
        // No physics step precedes the direct OnHit call, so the velocity of the previous frame is
        // supplied by hand.
        ball->lastFrameVelocity = {0, 0, 3};
        // The result is dropped on purpose: the comparison after the hit expects the sounds of
        // that hit alone.
        TestGame::Sounds();
        wall->OnHit(Scene::HitBy(*ball));
        EXPECT_EQ(TestGame::Sounds(), c.sounds);
        EXPECT_EQ(ball->lifeCount, c.livesAfter);
        EXPECT_EQ(ball->rb->freezePositionX, c.stopped);
    }
}

TEST(HolviWalls, OnlyThePlayerCountsAndABallIsNeededForMoreThanTheSound) {
    Scene scene;
    auto wall = scene.Wall(WallType2::Death);
    auto ball = scene.Ball();
    engine::Engine::RunFrames(4);
    ball->lifeCount = 2;

    auto stranger = engine::SceneObject::Create("crate");
    engine::Collision c;
    // The crate has neither the tag nor a ball component, so the first hit must leave no sound at
    // all.
    c.gameObject = stranger;
    wall->OnHit(c);
    EXPECT_TRUE(TestGame::Sounds().empty());

    // The collision refers to the same crate, so the tag alone changes the outcome: the strike
    // sounds, but with no HolviLevel_Ball on the crate the Death wall takes no life. The real
    // ball's count staying at 2 confirms it.
    stranger->SetTag("Player");
    wall->OnHit(c);
    EXPECT_EQ(TestGame::Sounds(), std::vector<std::string>{"ball_strike"});
    EXPECT_EQ(ball->lifeCount, 2);
}

TEST(HolviWalls, FollowWallsPutTheBallInStateTwoAndBouncesPushOnce) {
    Scene scene;
    auto bounce = scene.Wall(WallType2::Bounce, {0, 0.5f, 5}, true);
    auto other = scene.Wall(WallType2::Bounce, {0, 0.5f, -5}, true);
    auto ball = scene.Ball();
    engine::Engine::RunFrames(4);
    ball->rb->SetVelocity({0, 0, 2});
    ball->lastFrameVelocity = {0, 0, 2};
    bounce->OnHit(Scene::HitBy(*ball, {0, 0, -1}));
    EXPECT_EQ(ball->state, 2);
    const float kept = ball->v;
    // No frame runs between the two hits, so no engine time passes and the second push must leave
    // the speed as the first one set it.
    other->OnHit(Scene::HitBy(*ball, {0, 0, 1}));  // within the ball's cooldown
    EXPECT_FLOAT_EQ(ball->v, kept);
    // After the first hit the fades replace the flicker feedback.
    EXPECT_FALSE(bounce->feelPlayer->GetFeedbackOfType<CasualGame::Holvi::FlickerFeedback>());
    EXPECT_TRUE(bounce->s && bounce->s2);
}

// The expected velocity takes its direction from the mirrored earlier velocity and its length from
// the current one: 4 along z before and 3 after gives -3. In the last case (3, 0, 4) mirrors to
// (3, 0, -4), which replaces (-3, 0, 4) at the same speed of 5. Velocities already on the mirror
// stay as they are and log nothing, and the sign of the normal makes no difference.
TEST(HolviWalls, WrongBounceTakesTheMirrorDirection) {
    Scene scene;
    auto ball = scene.Ball();
    engine::Engine::RunFrames(1);
    struct Case {
        Vector3 before, after, normal, expected;
        bool logged;
    };
    // Head-on into a wall whose normal is z: the mirror points back along -z.
    for (Case c : {Case{{0, 0, 4}, {0, 0, 3}, {0, 0, 1}, {0, 0, -3}, true},
                   Case{{0, 0, 4}, {0, 0, -3}, {0, 0, 1}, {0, 0, -3}, false},
                   Case{{3, 0, 4}, {3, 0, -4}, {0, 0, -1}, {3, 0, -4}, false},
                   Case{{3, 0, 4}, {-3, 0, 4}, {0, 0, 1}, {3, 0, -4}, true}}) {
        // The capture is created anew for each case, so a "wrong collide" line from an earlier
        // case cannot satisfy a later one.
        engine::LogCapture log;
        ball->lastFrameVelocity = c.before;
        ball->rb->SetVelocity(c.after);
        HolviLevel_Wall::ReflectionCheck(*ball, c.normal);
        EXPECT_TRUE(engine::Approximately(ball->rb->Velocity(), c.expected, 1e-4f));
        EXPECT_EQ(log.Contains("wrong collide"), c.logged);
    }
}

TEST(HolviWalls, ABallRollingIntoAWallReportsThroughTheRelay) {
    Scene scene;
    auto wall = scene.Wall(WallType2::Normal, {0, 0.5f, 3});
    auto ball = scene.Ball();
    engine::Engine::RunFrames(4);
    TestGame::Sounds();
    ball->rb->SetVelocity({0, 0, 6});
    bool struck = false;
    // Polls once per frame and stops at the first sound. The limit of 100 frames turns a missed
    // contact into a failure instead of an endless loop.
    for (int i = 0; i < 100 && !struck; ++i) {
        engine::Engine::RunFrame();
        struck = !TestGame::Sounds().empty();
    }
    EXPECT_TRUE(struck);
    // The wall is centred at z 3, so a smaller z shows that the ball was stopped on the near side
    // and did not tunnel through.
    EXPECT_LT(ball->GetTransform().Position().z, 3);
    EXPECT_TRUE(wall->s);
}

}  // namespace

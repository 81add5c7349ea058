// Ball on Bullet: states, the clamped shot, the bounce cooldown, the ray fan inside test, no
// rising without canUp and the landing that clears it; aim and release through the pointer hub,
// lives, the rest and outside timers, the reset and the hearts.
#include <gtest/gtest.h>

#include <optional>

#include "engine/application.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "engine/time.h"
#include "engine/transform.h"
#include "holvi/config_mgr.h"
#include "holvi/holvi_input_mgr.h"
#include "holvi/holvi_level_ball.h"
#include "holvi/progress_mgr.h"
#include "holvi_test_game.h"
#include "physics3d/physics.h"

namespace {

using CasualGame::Holvi::ConfigMgr;
using CasualGame::Holvi::HolviLevel_Ball;
using engine::Vector3;
using holvi_testing::TestGame;
namespace TamskG = CasualGame::Holvi::TamskG;

// Drives a ball through simulated frames of 0.02 s and checks how it moves, scores failures and
// recovers. The fixture's constructor lays the ground and fixes the random seed; each test then
// makes its ball with NewBall and advances time with Steps. Tests that need managers call Game
// first, and those that look at hearts or the trail call Dress before the first step.
size_t CountLogs(const engine::LogCapture& log, const std::string& text) {
    size_t n = 0;
    for (const auto& e : log.Entries()) n += e.message.find(text) != std::string::npos;
    return n;
}

class HolviBall : public ::testing::Test {
protected:
    HolviBall() {
        // Registered before Block adds the first collider.
        engine::RegisterPhysics3DTypes();
        engine::Random::InitState(11);
        // The block is 1 thick and centred at -0.5, so its top is y = 0.
        Block("ground", {0, -0.5f, 0}, {40, 1, 40}, 12);
    }

    engine::ObjectHandle Block(const std::string& name, Vector3 at, Vector3 size, int layer) {
        auto o = engine::SceneObject::Create(name);
        o->SetLayer(layer);
        o->GetTransform().SetPosition(at);
        o->AddComponent<engine::BoxCollider>()->size = size;
        return o;
    }
    // A square pen of four walls on the wall layer around the origin.
    std::vector<engine::ObjectHandle> Pen(float half = 3, int layer = 13) {
        // With half = 3 each wall is 6 long, 0.2 thick and reaches from y = 0 to 1. The layer is a
        // parameter so that a test can build the same pen from something that is not a wall.
        return {Block("n", {0, 0.5f, half}, {2 * half, 1, 0.2f}, layer),
                Block("s", {0, 0.5f, -half}, {2 * half, 1, 0.2f}, layer),
                Block("e", {half, 0.5f, 0}, {0.2f, 1, 2 * half}, layer),
                Block("w", {-half, 0.5f, 0}, {0.2f, 1, 2 * half}, layer)};
    }
    // Builds a ball that touches the ground at the default height, its radius being 0.25. The two
    // bounciness values differ so that a test can tell which material is in use, and SetState(0)
    // comes last so that it sees them. The returned reference is good only while the object lives.
    HolviLevel_Ball& NewBall(Vector3 at = {0, 0.25f, 0}) {
        auto o = engine::SceneObject::Create("Ball");
        o->SetTag("Player");
        o->GetTransform().SetPosition(at);
        o->AddComponent<engine::Rigidbody>();
        auto child = engine::SceneObject::Create("Sphere");
        child->SetParent(o, false);
        child->AddComponent<engine::SphereCollider>()->radius = 0.25f;
        ball = o->AddComponent<HolviLevel_Ball>();
        ball->phyMat.bounciness = 0.1f;
        ball->phyMat2.bounciness = 0.6f;
        ball->SetState(0);
        return *ball;
    }
    void Steps(int n) { engine::Engine::RunFrames(n); }
    // A root with the services and an open gate, for the parts of the ball that use them.
    TestGame& Game() {
        // Created on first use, so tests that never ask for it run without the services.
        if (!game) {
            game.emplace();
            game->Open();
        }
        return *game;
    }
    // Hearts, light, mesh and trail as the ball's template carries them.
    void Dress(HolviLevel_Ball& b) {
        // The hearts sit at Point Light, Canvas, Group, heart below the ball.
        auto group = engine::SceneObject::Create("Group");
        auto canvas = engine::SceneObject::Create("Canvas");
        auto light = engine::SceneObject::Create("Point Light");
        light->SetParent(b.OwnerHandle(), false);
        canvas->SetParent(light, false);
        group->SetParent(canvas, false);
        for (int i = 0; i < 3; ++i) {
            auto heart = engine::SceneObject::Create("heart");
            heart->SetParent(group, false);
            heart->AddComponent<ui::Image>();
        }
        b.light = light->AddComponent<render::Light>();
        b.meshRenderer = b.Owner().AddComponent<render::MeshRenderer>();
        auto trail = engine::SceneObject::Create("trail");
        trail->SetParent(b.OwnerHandle(), false);
        b.trail = trail->AddComponent<render::ParticleSystem>();
    }
    int ActiveHearts(const HolviLevel_Ball& b) {
        int n = 0;
        for (auto& h : b.hearts) n += h->Owner().ActiveSelf();
        return n;
    }

    // Declared before the ball handle and the game, so the engine is set up before them and torn
    // down after them.
    engine::testing::EngineFixture fixture{
        0.02, [](engine::EngineOptions& o) { o.fixed_delta_time = 0.02; }};
    engine::Handle<HolviLevel_Ball> ball;
    std::optional<TestGame> game;
};

TEST_F(HolviBall, StatesSetMaterialConstraintsDragAndSpeed) {
    auto& b = NewBall();
    auto& cfg = *ConfigMgr::Instance();
    auto sphere = b.Owner().GetComponentInChildren<engine::SphereCollider>();
    // A 3-4-5 velocity, so the expected speed is exactly 5.
    b.rb->SetVelocity({3, 0, 4});
    struct Case {
        int state;
        float bounciness, drag, v;
        bool frozenXZ;
    };
    // The order matters because the velocity is set only once: states 2 and 3 still see speed 5,
    // state 1 brings v to 0, and state 0 then finds 0.
    for (Case c : {Case{2, 0.6f, cfg.ballDrag1, 5, false}, Case{3, 0.6f, cfg.ballDrag1, 5, false},
                   Case{1, 0.6f, cfg.ballDrag2, 0, true}, Case{0, 0.1f, cfg.ballDrag1, 0, false}}) {
        SCOPED_TRACE(c.state);
        b.SetState(c.state);
        EXPECT_EQ(b.state, c.state);
        EXPECT_FLOAT_EQ(sphere->sharedMaterial.bounciness, c.bounciness);
        EXPECT_FLOAT_EQ(b.rb->drag, c.drag);
        EXPECT_NEAR(b.v, c.v, 1e-4f);
        EXPECT_EQ(b.rb->freezeRotationX && b.rb->freezeRotationZ, c.frozenXZ);
        EXPECT_FALSE(b.rb->freezeRotationY);
    }
    b.SetState(7);  // only stored
    EXPECT_EQ(b.state, 7);
    // The drag is still the one state 0 set in the last case.
    EXPECT_FLOAT_EQ(b.rb->drag, cfg.ballDrag1);
}

TEST_F(HolviBall, ShotIsClampedAndOppositeToTheDrag) {
    auto& b = NewBall();
    b.Fire({0, 0.5f});  // clamped to 0.2
    Steps(1);
    const Vector3 longDrag = b.rb->Velocity();
    EXPECT_LT(longDrag.z, -1);
    EXPECT_NEAR(longDrag.x, 0, 1e-3f);

    b.rb->SetVelocity({});
    b.GetTransform().SetPosition({0, 0.25f, 0});
    Steps(1);
    // Cleared a second time because the step in between may have added movement; the next shot
    // must start from rest at the same place.
    b.rb->SetVelocity({});
    b.GetTransform().SetPosition({0, 0.25f, 0});
    b.Fire({0, 0.2f});
    Steps(1);
    // A drag of 0.5 and one of 0.2 must give the same speed, since both end at the 0.2 limit.
    EXPECT_NEAR(b.rb->Velocity().z, longDrag.z, 0.05f);

    // State 2 sets the velocity directly and keeps its length as v.
    b.SetState(2);
    // A drag of 0.1 to the left gives 20 to the right, which is 200 per screen unit.
    b.Fire({-0.1f, 0});
    EXPECT_TRUE(engine::Approximately(b.rb->Velocity(), Vector3{20, 0, 0}, 1e-3f));
    EXPECT_NEAR(b.v, 20, 1e-3f);
}

TEST_F(HolviBall, BounceWithinCooldownHasNoEffect) {
    auto& b = NewBall();
    b.Bounce({1, 0, 0});
    // No time has passed since the first push. If this one counted too, the speed would approach
    // 20 and break the 10.01 bound below.
    b.Bounce({1, 0, 0});
    Steps(1);
    const float once = b.rb->Velocity().x;
    EXPECT_GT(once, 5);
    EXPECT_LT(once, 10.01f);  // one push of 10 on mass 1, less friction

    // Six steps are 0.12 s.
    Steps(6);  // past 0.1 s
    const float before = b.rb->Velocity().x;
    b.Bounce({1, 0, 0});
    Steps(1);
    EXPECT_GT(b.rb->Velocity().x, before + 5);

    // In state 2 the push goes into the kept speed.
    Steps(6);
    b.SetState(2);
    const float v = b.v;
    b.Bounce({1, 0, 0});
    EXPECT_NEAR(b.v, v + 10, 1e-4f);
}

TEST_F(HolviBall, InsideOnlyWhenWallsOnTheWallLayerSurroundTheBall) {
    auto& b = NewBall();
    Steps(1);
    EXPECT_FALSE(b.JudgeInsideOrOutside());

    auto walls = Pen();
    // Asked five times under the fixed seed, so that a single lucky answer is not enough.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(b.JudgeInsideOrOutside()) << "seeded try " << i;
    Steps(1);
    EXPECT_TRUE(b.isInside);

    // Taking out the east wall alone must be enough to count as outside. The steps after it let
    // the removal take effect before the next question.
    engine::Destroy(walls[2]);
    Steps(2);
    EXPECT_FALSE(b.JudgeInsideOrOutside());
    EXPECT_FALSE(b.isInside);

    for (auto& w : walls)
        if (w) engine::Destroy(w);
    Pen(3, 15);  // ground-probe layer, not a wall
    Steps(1);
    EXPECT_FALSE(b.JudgeInsideOrOutside());
}

TEST_F(HolviBall, NeverRisesWithoutCanUpAndLandingClearsIt) {
    auto& b = NewBall({0, 1, 0});
    Steps(50);  // settled on the ground
    const float rest = b.GetTransform().Position().y;
    // An upward speed of 8 would lift the ball clearly if it were kept; the loop allows only 0.01
    // above the resting height.
    b.rb->SetVelocity({0, 8, 0});
    for (int i = 0; i < 20; ++i) {
        Steps(1);
        EXPECT_LE(b.GetTransform().Position().y, rest + 0.01f);
        EXPECT_LE(b.rb->Velocity().y, 1e-4f);
    }
    EXPECT_TRUE(b.grounded);

    engine::LogCapture log;
    // The same kind of push now has to work, because canUp is set before it.
    b.canUp = true;
    b.SetState(3);
    b.rb->SetVelocity({0, 12, 0});
    Steps(3);
    EXPECT_GT(b.GetTransform().Position().y, 0.6f);
    EXPECT_FALSE(b.grounded);
    // Bounded at 200 steps, or 4 s, so a ball that never lands fails the test instead of hanging
    // it.
    for (int i = 0; i < 200 && !b.grounded; ++i) Steps(1);
    EXPECT_TRUE(b.grounded);
    EXPECT_FALSE(b.canUp);
    EXPECT_EQ(b.state, 0);
    EXPECT_TRUE(log.Contains("Land"));
}

TEST_F(HolviBall, AimLineAndReleaseThroughThePointerHub) {
    // On a 1000 by 1000 screen, pixels divide by 1000 into screen units: a drag of 300 pixels is
    // 0.3.
    engine::Application::SetScreenSize(1000, 1000);
    Game();
    // The hub is added before the ball's first step, so the ball can find it and listen.
    auto* hub = TamskG::TamskGame::AddMgr<CasualGame::Holvi::HolviInputMgr>();
    auto& b = NewBall();
    auto lineObject = engine::SceneObject::Create("line");
    lineObject->SetParent(b.OwnerHandle(), false);
    lineObject->AddComponent<render::LineRenderer>();
    Steps(1);
    ASSERT_TRUE(b.lineRenderer);
    EXPECT_FALSE(lineObject->ActiveSelf());
    EXPECT_FLOAT_EQ(b.screenSqrt, 1000);
    // Reading the sounds also empties the list, so later checks see only what was played since.
    TestGame::Sounds();

    ui::PointerEventData e;
    e.position = {500, 500};
    hub->OnPointerDown(e);
    EXPECT_TRUE(lineObject->ActiveSelf());
    e.position = {500, 800};  // 0.3 screen units, drawn as the clamped 0.2
    hub->OnDrag(e);
    EXPECT_TRUE(engine::Approximately(b.linePositions[0], Vector3{0, 0, -0.3f}, 1e-4f));
    EXPECT_TRUE(engine::Approximately(b.linePositions[1], Vector3{0, 0, -1.6f}, 1e-4f));
    EXPECT_NEAR(b.lineRenderer->startWidth, 0.3f, 1e-4f);
    EXPECT_FLOAT_EQ(b.lineRenderer->endWidth, 0);

    // A release within 0.02 of the press plays the sound but does not shoot.
    e.position = {500, 515};
    // 15 pixels are 0.015 screen units, under the 0.02 limit.
    hub->OnPointerUp(e);
    EXPECT_EQ(TestGame::Sounds(), std::vector<std::string>{"ball_shoot"});
    EXPECT_FALSE(b.fired);
    EXPECT_FALSE(lineObject->ActiveSelf());

    e.position = {500, 500};
    hub->OnPointerDown(e);
    e.position = {500, 700};
    hub->OnPointerUp(e);
    EXPECT_TRUE(b.fired);
    EXPECT_EQ(TestGame::Sounds(), std::vector<std::string>{"ball_shoot"});
    Steps(1);
    EXPECT_LT(b.rb->Velocity().z, -1);

    // Once shot, presses neither aim nor shoot.
    hub->OnPointerDown(e);
    EXPECT_FALSE(lineObject->ActiveSelf());
    hub->OnPointerUp(e);
    EXPECT_TRUE(TestGame::Sounds().empty());

    // A destroyed ball leaves the hub.
    EXPECT_EQ(hub->onPointerUp.ListenerCount(), 1u);
    engine::Destroy(b.OwnerHandle());
    // The step lets the destruction run; only then are the listeners expected to be gone.
    Steps(1);
    EXPECT_EQ(hub->onPointerDown.ListenerCount() + hub->onPointerUp.ListenerCount() +
                  hub->onDrag.ListenerCount(),
              0u);
    // The screen size is global state, so it is put back for whatever runs next.
    engine::Application::SetScreenSize(1080, 1920);
}

TEST_F(HolviBall, LivesPerTry) {
    Game();
    TamskG::TamskGame::AddMgr<CasualGame::Holvi::ProgressMgr>();
    auto& b = NewBall();
    Dress(b);
    Steps(1);
    ASSERT_EQ(b.hearts.size(), 3u);
    EXPECT_EQ(b.lifeCount, 3);
    EXPECT_EQ(ActiveHearts(b), 3);

    // Set by hand to stand for a shot; the reset after the failure must clear it.
    b.fired = true;
    b.FailOnce();
    EXPECT_EQ(b.lifeCount, 2);
    EXPECT_EQ(ActiveHearts(b), 2);
    EXPECT_FALSE(b.failed);  // put back: a new try
    EXPECT_FALSE(b.fired);

    b.failed = true;  // a second failure in the same try only resyncs
    b.FailOnce();
    EXPECT_EQ(b.lifeCount, 2);
    b.failed = false;
    b.passed = true;  // inside a hole area
    b.FailOnce();
    EXPECT_EQ(b.lifeCount, 2);
    b.passed = false;

    b.FailOnce();
    EXPECT_EQ(b.lifeCount, 1);
    // Empties the list so that only the sound of the last failure is compared.
    TestGame::Sounds();
    b.FailOnce();  // the last life: stopped and hidden, no reset, the level fails
    EXPECT_EQ(b.lifeCount, 0);
    EXPECT_TRUE(b.failed);
    EXPECT_FALSE(b.meshRenderer->Enabled());
    EXPECT_FALSE(b.light->Enabled());
    EXPECT_TRUE(b.rb->freezePositionX && b.rb->freezePositionY && b.rb->freezeRotationZ);
    EXPECT_EQ(TestGame::Sounds(), std::vector<std::string>{"Fail"});
}

TEST_F(HolviBall, TestModeKeepsLives) {
    Game();
    auto* progress = TamskG::TamskGame::AddMgr<CasualGame::Holvi::ProgressMgr>();
    progress->isTesting = true;
    auto& b = NewBall();
    Steps(1);
    // Four failures are one more than the three lives, so any loss would show.
    for (int i = 0; i < 4; ++i) {
        b.FailOnce();
        EXPECT_EQ(b.lifeCount, 3);
        EXPECT_FALSE(b.failed);
    }
}

TEST_F(HolviBall, RestingAfterAShotCostsOneLifeOnce) {
    Game();
    auto& b = NewBall();
    Dress(b);
    Steps(10);
    engine::LogCapture log;
    b.fired = true;  // shot, but lying still outside any walls
    Steps(25);       // 0.5 s
    EXPECT_EQ(b.lifeCount, 3);
    // By 1.3 s both the rest timer and the outside timer have run out.
    for (int i = 0; i < 40 && b.lifeCount == 3; ++i) Steps(1);
    EXPECT_EQ(b.lifeCount, 2);
    EXPECT_FALSE(b.fired);
    EXPECT_FALSE(b.trail->Owner().ActiveSelf());
    // 14 steps are 0.28 s, just past the 0.25 s delay.
    Steps(14);  // 0.25 s after the reset the trail is back
    EXPECT_TRUE(b.trail->Owner().ActiveSelf());
    EXPECT_EQ(b.lifeCount, 2);
    // Two timers ran out, but a single log line shows that only one failure was counted.
    EXPECT_EQ(CountLogs(log, "failed : "), 1u);
}

TEST_F(HolviBall, LingeringOutsideTheWallsCostsALife) {
    Game();
    auto& outside = NewBall({0, 0.25f, 0});
    Steps(45);  // 0.9 s on the ground
    EXPECT_EQ(outside.lifeCount, 3);
    // This makes 60 steps, or 1.2 s, so the limit lies between 0.9 s and 1.2 s.
    Steps(15);
    EXPECT_EQ(outside.lifeCount, 2);
    // The first ball is removed so that it does not share the pen with the second.
    engine::Destroy(outside.OwnerHandle());

    Pen(3);
    auto& inside = NewBall({0, 0.25f, 0});
    // 100 steps are 2 s, well beyond the 1.2 s that cost the first ball a life.
    Steps(100);
    EXPECT_TRUE(inside.isInside);
    EXPECT_EQ(inside.lifeCount, 3);
    EXPECT_FLOAT_EQ(inside.outTimer, 0);
}

}  // namespace

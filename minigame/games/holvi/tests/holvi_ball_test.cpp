// Ball physics on Bullet: states, the clamped shot, the bounce cooldown, the ray fan inside test,
// no rising without canUp, and the landing that clears it.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "engine/time.h"
#include "engine/transform.h"
#include "holvi/config_mgr.h"
#include "holvi/holvi_level_ball.h"
#include "physics3d/physics.h"

namespace {

using CasualGame::Holvi::ConfigMgr;
using CasualGame::Holvi::HolviLevel_Ball;
using engine::Vector3;

class HolviBall : public ::testing::Test {
protected:
    HolviBall() {
        engine::RegisterPhysics3DTypes();
        engine::Random::InitState(11);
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
        return {Block("n", {0, 0.5f, half}, {2 * half, 1, 0.2f}, layer),
                Block("s", {0, 0.5f, -half}, {2 * half, 1, 0.2f}, layer),
                Block("e", {half, 0.5f, 0}, {0.2f, 1, 2 * half}, layer),
                Block("w", {-half, 0.5f, 0}, {0.2f, 1, 2 * half}, layer)};
    }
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

    engine::testing::EngineFixture fixture{
        0.02, [](engine::EngineOptions& o) { o.fixed_delta_time = 0.02; }};
    engine::Handle<HolviLevel_Ball> ball;
};

TEST_F(HolviBall, StatesSetMaterialConstraintsDragAndSpeed) {
    auto& b = NewBall();
    auto& cfg = *ConfigMgr::Instance();
    auto sphere = b.Owner().GetComponentInChildren<engine::SphereCollider>();
    b.rb->SetVelocity({3, 0, 4});
    struct Case {
        int state;
        float bounciness, drag, v;
        bool frozenXZ;
    };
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
    b.rb->SetVelocity({});
    b.GetTransform().SetPosition({0, 0.25f, 0});
    b.Fire({0, 0.2f});
    Steps(1);
    EXPECT_NEAR(b.rb->Velocity().z, longDrag.z, 0.05f);

    // State 2 sets the velocity directly and keeps its length as v.
    b.SetState(2);
    b.Fire({-0.1f, 0});
    EXPECT_TRUE(engine::Approximately(b.rb->Velocity(), Vector3{20, 0, 0}, 1e-3f));
    EXPECT_NEAR(b.v, 20, 1e-3f);
}

TEST_F(HolviBall, BounceWithinCooldownHasNoEffect) {
    auto& b = NewBall();
    b.Bounce({1, 0, 0});
    b.Bounce({1, 0, 0});
    Steps(1);
    const float once = b.rb->Velocity().x;
    EXPECT_GT(once, 5);
    EXPECT_LT(once, 10.01f);  // one push of 10 on mass 1, less friction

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
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(b.JudgeInsideOrOutside()) << "seeded try " << i;
    Steps(1);
    EXPECT_TRUE(b.isInside);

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
    b.rb->SetVelocity({0, 8, 0});
    for (int i = 0; i < 20; ++i) {
        Steps(1);
        EXPECT_LE(b.GetTransform().Position().y, rest + 0.01f);
        EXPECT_LE(b.rb->Velocity().y, 1e-4f);
    }
    EXPECT_TRUE(b.grounded);

    engine::LogCapture log;
    b.canUp = true;
    b.SetState(3);
    b.rb->SetVelocity({0, 12, 0});
    Steps(3);
    EXPECT_GT(b.GetTransform().Position().y, 0.6f);
    EXPECT_FALSE(b.grounded);
    for (int i = 0; i < 200 && !b.grounded; ++i) Steps(1);
    EXPECT_TRUE(b.grounded);
    EXPECT_FALSE(b.canUp);
    EXPECT_EQ(b.state, 0);
    EXPECT_TRUE(log.Contains("Land"));
}

}  // namespace

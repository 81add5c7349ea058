// Contact listeners on a real 2D scene (a box resting on a floor): single-kind stays in every
// physics step, the combined listener's stays in one frame of six, enter and exit always,
// RemoveAll, stay counters below zero, Get, and listeners that never had a registration.
#include <engine/random.h>
#include <engine/receivers.h>
#include <engine/scene.h>
#include <engine/testing/engine_fixture.h>
#include <engine/time.h>
#include <kit/collision_trigger_listener.h>
#include <kit/contact_listeners.h>
#include <physics2d/collider2d.h>
#include <physics2d/collision2d.h>
#include <physics2d/physics2d.h>
#include <physics2d/rigidbody2d.h>
#include <physics3d/collider.h>
#include <physics3d/collision.h>
#include <physics3d/physics.h>
#include <physics3d/rigidbody.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace Drell::MiniGameBase {
namespace {

// Counts the engine's own 2D collision calls on its object, as a reference.
class StayCounter : public engine::Component, public engine::CollisionReceiver2D {
public:
    // Tests compare this total with what a listener on the same object saw, so they need not
    // assume how many physics steps had contact.
    int stays = 0;
    void OnCollisionStay2D(const engine::Collision2D&) override { ++stays; }
};

// Stay stores frame numbers apart from calls, so a test can compare the enter and exit sequence
// exactly while stays keep arriving. Stay2 writes to calls, for the test that only asks whether a
// stay came through.
struct Recorder {
    std::vector<std::string> calls;
    std::vector<int64_t> frames;
    void Enter(const engine::Collision2D&) { calls.push_back("enter"); }
    void Exit(const engine::Collision2D&) { calls.push_back("exit"); }
    void Stay(const engine::Collision2D&) { frames.push_back(engine::Time::FrameCount()); }
    void Stay2(const engine::Collision2D&) { calls.push_back("stay2"); }
    void Trigger(engine::Collider2D&) { calls.push_back("trigger"); }
};

using C2D = engine::Callback<void(const engine::Collision2D&)>;

class CollisionTriggerListenerTest : public ::testing::Test {
protected:
    // The frame time and the physics step are both 0.02, so a frame runs one step and frame counts
    // can be compared with stay counts.
    CollisionTriggerListenerTest()
        : fx_(0.02, [](engine::EngineOptions& o) { o.fixed_delta_time = 0.02; }) {
        engine::RegisterPhysics2DTypes();
        floor_ = engine::SceneObject::Create("floor");
        // The floor is 1 high and centred at -0.5, which puts its top at y = 0. No frame runs in
        // this constructor, so a test can register before the box first touches it.
        floor_->GetTransform().SetPosition({0, -0.5f, 0});
        floor_->AddComponent<engine::BoxCollider2D>()->size = {20, 1};
        box_ = engine::SceneObject::Create("box");
        box_->GetTransform().SetPosition({0, 0.6f, 0});
        box_->AddComponent<engine::Rigidbody2D>();
        box_->AddComponent<engine::BoxCollider2D>();
    }
    void Frames(int n) { engine::Engine::RunFrames(n); }
    // At 40 units per second the box rises about 0.8 in one step of 0.02, enough to end the
    // contact within the frames that follow.
    void Lift() { box_->GetComponent<engine::Rigidbody2D>()->SetVelocity({0, 40}); }

    engine::testing::EngineFixture fx_;
    engine::ObjectHandle floor_, box_;
    Recorder rec_;
};

TEST_F(CollisionTriggerListenerTest, SingleKindListenersCallEveryCallbackInOrder) {
    auto* stay = CollisionStay2DListener::Get(box_);
    EXPECT_EQ(CollisionStay2DListener::Get(box_), stay);  // no second one
    EXPECT_EQ(stay->Events(), nullptr);
    // Placed on the same object, so it receives the same engine calls as the listener.
    auto counter = box_->AddComponent<StayCounter>();
    Frames(5);  // nobody registered: ignored, nothing allocated
    EXPECT_EQ(stay->Events(), nullptr);

    std::vector<std::string> order;
    // The callbacks are kept in variables because UnRegister finds an entry by equality, and a
    // lambda written out again would not be equal.
    C2D first = [&](const engine::Collision2D&) { order.push_back("first"); };
    C2D second = [&](const engine::Collision2D&) { order.push_back("second"); };
    stay->Register(first);
    stay->Register(second);
    // The counter also saw the five frames before registration, so its value then is taken off:
    // steps counts only what the listener should have forwarded.
    int before = counter->stays;
    Frames(30);
    int steps = counter->stays - before;
    // Without this lower bound the comparison below would also hold if there had been no contact
    // at all.
    ASSERT_GT(steps, 20);
    ASSERT_EQ(order.size(), 2u * static_cast<size_t>(steps));  // every step, both callbacks
    // Each step adds a pair, so the even entries belong to the callback registered first and the
    // odd ones to the second.
    for (size_t i = 0; i < order.size(); i += 2) {
        EXPECT_EQ(order[i], "first");
        EXPECT_EQ(order[i + 1], "second");
    }
    stay->UnRegister(first);
    order.clear();
    Frames(3);
    // The set hides how many stays arrived and leaves the question of who was called.
    EXPECT_EQ(std::set<std::string>(order.begin(), order.end()), std::set<std::string>{"second"});

    // Destroying listeners, with and without registrations.
    auto* idle = TriggerEnter2DListener::Get(box_);
    // One listener is destroyed without ever having had a callback and one while a callback is
    // still registered. Neither pointer may be used after this.
    engine::DestroyImmediate(engine::ComponentHandle(idle));
    engine::DestroyImmediate(engine::ComponentHandle(stay));
    order.clear();
    Frames(3);
    EXPECT_TRUE(order.empty());
}

TEST_F(CollisionTriggerListenerTest, EnterAndExitAlwaysStaysInOneFrameOfSix) {
    auto* l = CollisionTriggerListener::Get(box_);
    EXPECT_EQ(CollisionTriggerListener::Get(box_), l);
    // The starting value may be anything from 0 to FilterFrameCount - 1, so the tests below must
    // not assume which frame of the six lets stays through.
    EXPECT_GE(l->currentFilterFrameCount, 0);
    EXPECT_LT(l->currentFilterFrameCount, CollisionTriggerListener::FilterFrameCount);
    l->RegisterCollisionEnter2D(C2D::Bind(&rec_, &Recorder::Enter));
    l->RegisterCollisionExit2D(C2D::Bind(&rec_, &Recorder::Exit));
    l->RegisterCollisionStay2D(C2D::Bind(&rec_, &Recorder::Stay));
    auto counter = box_->AddComponent<StayCounter>();
    Frames(61);
    EXPECT_EQ(rec_.calls, (std::vector<std::string>{"enter"}));
    ASSERT_GT(counter->stays, 50);
    // The set counts frames and not calls. For 60 delivered stays about 10 frames are expected,
    // with a margin of 1 because the starting phase varies.
    std::set<int64_t> frames(rec_.frames.begin(), rec_.frames.end());
    // One stay frame in six of those the engine delivered.
    EXPECT_NEAR(static_cast<double>(frames.size()), counter->stays / 6.0, 1.0);
    // Frames that are six apart have the same remainder, so this proves an even spacing whatever
    // the phase is.
    for (int64_t f : frames) EXPECT_EQ(f % 6, *frames.begin() % 6) << f;
    // Equal sizes mean no frame was recorded twice.
    EXPECT_EQ(rec_.frames.size(), frames.size());  // one step per frame here

    Lift();
    Frames(10);
    EXPECT_EQ(rec_.calls, (std::vector<std::string>{"enter", "exit"}));
}

TEST_F(CollisionTriggerListenerTest, RemoveAllDropsEverythingButTheCounters) {
    auto* l = CollisionTriggerListener::Get(box_);
    l->RegisterCollisionEnter2D(C2D::Bind(&rec_, &Recorder::Enter));
    l->RegisterCollisionStay2D(C2D::Bind(&rec_, &Recorder::Stay));
    l->RemoveAll();
    EXPECT_EQ(l->ListCount(), 0u);
    // The stay count remains at 1 although no list is left, so the counter alone does not tell
    // whether anyone is listening.
    EXPECT_EQ(l->collisionStay2DEventCount, 1);
    // The box lands in these frames, so both an enter and several stays are delivered and must
    // find no callback.
    Frames(20);
    EXPECT_TRUE(rec_.calls.empty());
    EXPECT_TRUE(rec_.frames.empty());
    l->RegisterCollisionExit2D(C2D::Bind(&rec_, &Recorder::Exit));  // a fresh list
    Lift();
    Frames(10);
    EXPECT_EQ(rec_.calls, (std::vector<std::string>{"exit"}));
}

TEST_F(CollisionTriggerListenerTest, StayCounterBelowZeroLetsTheListsDecide) {
    auto* l = CollisionTriggerListener::Get(box_);
    C2D stay = C2D::Bind(&rec_, &Recorder::Stay2);
    // Each unregistration lowers the counter even without a match, so two calls take it from 0 to
    // -2.
    l->UnRegisterCollisionStay2D(stay);  // nothing registered: only the counter moves
    l->UnRegisterCollisionStay2D(stay);
    EXPECT_EQ(l->collisionStay2DEventCount, -2);
    EXPECT_EQ(l->ListCount(), 0u);
    Frames(12);  // no list: dropped
    EXPECT_TRUE(rec_.calls.empty());
    // One registration raises the counter from -2 to -1, so there is a live callback while the
    // count is still negative.
    l->RegisterCollisionStay2D(stay);
    EXPECT_EQ(l->collisionStay2DEventCount, -1);
    // Twelve frames cover the six-frame filter twice, so a frame that lets stays through occurs
    // whatever the phase.
    Frames(12);
    EXPECT_FALSE(rec_.calls.empty());  // not ignored although the count is not positive
}

TEST_F(CollisionTriggerListenerTest, TriggersReachTheirKind) {
    auto zone = engine::SceneObject::Create("zone");
    zone->GetTransform().SetPosition({0, 0.6f, 0});
    auto box = zone->AddComponent<engine::BoxCollider2D>();
    // The zone is 3 high around y = 0.6 and spans -0.9 to 2.1. It contains the box from the start
    // and overlaps the floor too, yet one enter is expected; neither the zone nor the floor has a
    // rigidbody.
    box->size = {3, 3};
    box->isTrigger = true;
    auto* l = CollisionTriggerListener::Get(zone);
    l->RegisterTriggerEnter2D(
        engine::Callback<void(engine::Collider2D&)>::Bind(&rec_, &Recorder::Trigger));
    // Both kinds of listener sit on the same object, and each must get the enter without taking it
    // from the other.
    auto* single = TriggerEnter2DListener::Get(zone);
    int singles = 0;
    single->Register([&](engine::Collider2D&) { ++singles; });
    Frames(5);
    EXPECT_EQ(rec_.calls, (std::vector<std::string>{"trigger"}));
    EXPECT_EQ(singles, 1);
}

// The 3D kinds on a cube resting on a 3D floor: single-kind stays every step, the combined
// listener's enter once and its stays thinned, exit when the cube is thrown up.
TEST_F(CollisionTriggerListenerTest, ThreeDimensionalKindsOnARestingCube) {
    // The fixture registers only the 2D types, so the 3D ones must be added before their
    // components can be created.
    engine::RegisterPhysics3DTypes();
    auto floor = engine::SceneObject::Create("floor3d");
    floor->GetTransform().SetPosition({0, -0.5f, 10});
    floor->AddComponent<engine::BoxCollider>()->size = {20, 1, 20};
    auto cube = engine::SceneObject::Create("cube");
    cube->GetTransform().SetPosition({0, 0.55f, 10});
    auto body = cube->AddComponent<engine::Rigidbody>();
    cube->AddComponent<engine::BoxCollider>();

    // The single-kind listener forwards each stay, so its count serves here as the reference that
    // StayCounter gives in the 2D tests.
    int stays = 0;
    CollisionStayListener::Get(cube)->Register(engine::Callback<void(const engine::Collision&)>(
        [&](const engine::Collision&) { ++stays; }));
    std::vector<std::string> calls;
    // A set, so several stays in one frame count as one delivered frame.
    std::set<int64_t> stayFrames;
    auto* l = CollisionTriggerListener::Get(cube);
    using C3D = engine::Callback<void(const engine::Collision&)>;
    l->RegisterCollisionEnter(C3D([&](const engine::Collision&) { calls.push_back("enter"); }));
    l->RegisterCollisionExit(C3D([&](const engine::Collision&) { calls.push_back("exit"); }));
    l->RegisterCollisionStay(
        C3D([&](const engine::Collision&) { stayFrames.insert(engine::Time::FrameCount()); }));
    Frames(61);
    EXPECT_EQ(calls, (std::vector<std::string>{"enter"}));
    EXPECT_GT(stays, 50);
    EXPECT_NEAR(static_cast<double>(stayFrames.size()), stays / 6.0, 1.0);
    for (int64_t f : stayFrames) EXPECT_EQ(f % 6, *stayFrames.begin() % 6) << f;

    body->SetVelocity({0, 40, 0});
    Frames(10);
    EXPECT_EQ(calls, (std::vector<std::string>{"enter", "exit"}));
}

TEST(PhysicsEventName, MatchesTheListenerKinds) {
    // The two enums are declared separately, so their numbers have to be kept equal by hand for a
    // value of one to mean the same in the other.
    EXPECT_EQ(static_cast<int>(PhysicsEventName::TriggerStay2D),
              static_cast<int>(CollisionTriggerListener::EventName::TriggerStay2D));
    EXPECT_EQ(static_cast<int>(PhysicsEventName::CollisionStay), 2);
}

}  // namespace
}  // namespace Drell::MiniGameBase

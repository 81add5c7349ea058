// 3D physics: contact calls (enter, stay, exit, triggers, statics, order), layer filtering,
// destroyed, disabled and child colliders, statics moved by code, queries, mesh colliders, drag,
// force modes, joints, bodies below other bodies and bad input.
#include <gtest/gtest.h>

#include <engine/log.h>
#include <engine/receivers.h>
#include <engine/scene.h>
#include <engine/testing/engine_fixture.h>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "physics3d/collider.h"
#include "physics3d/collision.h"
#include "physics3d/joint.h"
#include "physics3d/physics.h"
#include "physics3d/rigidbody.h"

namespace {

using namespace engine;

// Shared by the logs of all objects, so it shows the order of calls across objects and not just
// their number. Entries read "receiver:what:other".
std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// Counts collision and trigger calls in the same counters, and writes enters and exits to the
// shared list. Stays are only counted, so a list compared as a whole does not depend on how long a
// contact lasted. `last` is set by enters and stays and left alone by exits, so it still holds the
// last real contact afterwards.
class ContactLog3D : public Component, public CollisionReceiver, public TriggerReceiver {
public:
    int enters = 0, stays = 0, exits = 0;
    Collision last;
    void OnCollisionEnter(const Collision& c) override {
        ++enters;
        last = c;
        Note("enter", c.collider);
    }
    void OnCollisionStay(const Collision& c) override {
        ++stays;
        last = c;
    }
    void OnCollisionExit(const Collision& c) override {
        ++exits;
        Note("exit", c.collider);
    }
    void OnTriggerEnter(Collider& o) override {
        ++enters;
        Note("trigger-enter", Handle<Collider>(&o));
    }
    void OnTriggerStay(Collider&) override { ++stays; }
    void OnTriggerExit(Collider& o) override {
        ++exits;
        Note("trigger-exit", Handle<Collider>(&o));
    }

private:
    // The other side may be gone by the time of an exit, in which case its handle is empty and the
    // entry ends in "none".
    void Note(const char* what, const Handle<Collider>& other) {
        Calls().push_back(Name() + ":" + what + ":" +
                          (other ? other->Name() : std::string("none")));
    }
};

class Physics3DTest : public ::testing::Test {
protected:
    // Frame and fixed step are both 0.02 s, so one frame is one physics step; the tests rely on
    // this when they count stays per frame.
    Physics3DTest() : fx(0.02, [](EngineOptions& o) { o.fixed_delta_time = 0.02; }) {
        RegisterPhysics3DTypes();
        Calls().clear();
    }
    // Over a surface whose top is at y, the ball comes to rest with its centre at y + radius.
    ObjectHandle Ball(const std::string& name, Vector3 at, float radius = 0.5f) {
        auto o = SceneObject::Create(name);
        o->GetTransform().SetPosition(at);
        o->AddComponent<Rigidbody>();
        o->AddComponent<SphereCollider>()->radius = radius;
        return o;
    }
    // Has a collider and no Rigidbody, so it takes part as a static object.
    ObjectHandle Block(const std::string& name, Vector3 at, Vector3 size) {
        auto o = SceneObject::Create(name);
        o->GetTransform().SetPosition(at);
        o->AddComponent<BoxCollider>()->size = size;
        return o;
    }
    // Its top face is at -0.5 + 0.5 = 0 and it reaches from -10 to 10 in x and z; tests that want
    // to be clear of it go beyond that.
    ObjectHandle Ground(const std::string& name = "ground") {
        return Block(name, {0, -0.5f, 0}, {20, 1, 20});
    }
    static float Y(const ObjectHandle& o) { return o->GetTransform().Position().y; }
    // Adding 0.5 before the cast rounds to the nearest frame, so a quotient just below a whole
    // number does not lose one: 0.5 s gives 25 frames, 0.06 s gives 3.
    void Seconds(double s) { Engine::RunFrames(static_cast<int64_t>(s / 0.02 + 0.5)); }
    engine::testing::EngineFixture fx;
};

TEST_F(Physics3DTest, Physics3DBallRestsOnStaticBoxWithOneEnterEachSideAndStays) {
    auto ground = Ground();
    auto ball = Ball("ball", {0, 3, 0});
    auto bl = ball->AddComponent<ContactLog3D>();
    auto gl = ground->AddComponent<ContactLog3D>();
    Seconds(2);
    EXPECT_NEAR(Y(ball), 0.5f, 0.02f);
    EXPECT_EQ(bl->enters, 1);
    EXPECT_EQ(gl->enters, 1);
    // The fall from 3 to 0.5 takes about 0.71 s, or 36 of the 100 frames, which leaves some 60
    // steps of contact; the bound is kept well below that.
    EXPECT_GT(bl->stays, 20);
    EXPECT_EQ(bl->exits + gl->exits, 0);
    EXPECT_EQ(bl->last.gameObject, ground);
    ASSERT_GE(bl->last.ContactCount(), 1);
    // Each side gets the normal pointing at itself, so the same contact has opposite signs in the
    // two logs.
    EXPECT_NEAR(bl->last.contacts[0].normal.y, 1, 1e-3f) << "towards the ball";
    EXPECT_NEAR(gl->last.contacts[0].normal.y, -1, 1e-3f) << "towards the ground";
    EXPECT_GT(bl->last.impulse.y, 0);
}

// Receivers taking some of the calls: the others stay the interfaces' empty ones.
struct CallCount3D {
    // Kept in a base of its own so that receivers which override only some calls can share the
    // counters.
    int enters = 0, stays = 0;
};
class EnterOnly3D : public Component,
                    public CollisionReceiver,
                    public TriggerReceiver,
                    public CallCount3D {
public:
    void OnCollisionEnter(const Collision&) override { ++enters; }
    void OnTriggerEnter(Collider&) override { ++enters; }
};
class StayCounter3D : public Component,
                      public CollisionReceiver,
                      public TriggerReceiver,
                      public CallCount3D {
public:
    void OnCollisionStay(const Collision&) override { ++stays; }
    void OnTriggerStay(Collider&) override { ++stays; }
};
// Has no override of its own: the stays it takes come from its base class, and must be found
// there.
class StaysFromBase3D : public StayCounter3D {};
// Its overrides are protected, but a call through the interface still reaches them, so they have
// to count as taken like public ones.
class ProtectedStays3D : public Component,
                         public CollisionReceiver,
                         public TriggerReceiver,
                         public CallCount3D {
protected:
    void OnCollisionStay(const Collision&) override { ++stays; }
    void OnTriggerStay(Collider&) override { ++stays; }
};

// Run once with a solid ground and once with a trigger ground. The three receivers sit on one
// object and differ in which calls they take and where the override is declared; each must get the
// calls it takes, whatever the others beside it do.
TEST_F(Physics3DTest, Physics3DStaysReachTheReceiversWhoseTypesTakeThem) {
    for (bool trigger : {false, true}) {
        auto ground = Ground();
        ground->GetComponent<Collider>()->isTrigger = trigger;
        // On the ground, or floating inside it when it is a trigger.
        auto ball = Ball("ball", {0, trigger ? 0.2f : 0.5f, 0});
        ball->GetComponent<Rigidbody>()->useGravity = !trigger;
        // Being first, it would hide the stay receivers after it if the search for takers stopped
        // at the first receiver on the object.
        auto enter_only = ball->AddComponent<EnterOnly3D>();  // first on the object
        auto from_base = ball->AddComponent<StaysFromBase3D>();
        auto hidden = ball->AddComponent<ProtectedStays3D>();
        Seconds(1);
        const char* what = trigger ? "trigger" : "collision";
        EXPECT_EQ(enter_only->enters, 1) << what;
        // One second is 50 steps; one of them goes to the enter, so at most 49 stays are possible.
        EXPECT_GE(from_base->stays, 45) << what << ": a stay every step after the enter";
        EXPECT_EQ(hidden->stays, from_base->stays) << what << ": a protected override";
        // The next round puts its objects in the same places, so these must be gone before it
        // starts.
        for (auto o : {ground, ball}) DestroyImmediate(o);
    }
}

// Changes the world from inside a stay call, once armed.
class WorldChanger3D : public Component, public CollisionReceiver {
public:
    std::function<void()> change;
    void OnCollisionStay(const Collision&) override {
        // The exchange empties `change` before the call, so it runs once even if it leads to
        // another stay call, and `f` keeps the function alive while it runs.
        if (auto f = std::exchange(change, nullptr)) f();
    }
};

// Covers a receiver that starts to be reachable from a pair already touching: added to the
// collider's or the body's object, or brought in by a change of the collider's body. Each case
// lets the pair settle for a second without such a receiver, makes the change, and runs one frame.
// The receiver must get one stay and no enter, with the contact the step found.
TEST_F(Physics3DTest, Physics3DReceiverReachingATouchingPairGetsStaysFromItsFirstChance) {
    // The values index `targets` below, so the two must keep the same order.
    enum Where { kOwn, kBodyAbove, kMovedUnderBody, kBodyEnabledAbove };
    struct Case {
        const char* what;
        // The collider's object, its body's, a body it is moved under or one enabled above it.
        Where where;
        bool from_call;     // reached by the first pair's stay call, in the same step
        // The move and the query together force the new pose into the library while the step's
        // calls are still being delivered.
        bool change_first;  // that call first moves the ball away and pushes it by a query
        bool enter_only;    // the object holds a receiver taking no stays before
    } cases[] = {
        {"added between steps", kOwn, false, false, false},
        {"added by an earlier pair's call", kOwn, true, false, false},
        {"added by an earlier pair's call after a change", kOwn, true, true, false},
        {"added between steps beside a receiver taking no stays", kOwn, false, false, true},
        {"added by an earlier pair's call beside a receiver taking no stays", kOwn, true, false,
         true},
        {"added to the body's object by an earlier pair's call", kBodyAbove, true, false, false},
        {"added to the body's object beside a receiver taking no stays", kBodyAbove, true, false,
         true},
        {"moved under a body holding a receiver by an earlier pair's call", kMovedUnderBody, true,
         false, false},
        {"a body holding a receiver enabled above it by an earlier pair's call", kBodyEnabledAbove,
         true, false, false},
    };
    for (const auto& c : cases) {
        auto ground = Ground();
        auto first = Ball("first", {-2, 0.5f, 0});  // its pair with the ground is delivered first
        // A body whose collider sits on a grandchild at its origin, below a disabled body.
        auto second = SceneObject::Create("second");
        second->GetTransform().SetPosition({2, 0.5f, 0});
        second->AddComponent<Rigidbody>();
        auto mid = SceneObject::Create("mid");
        mid->SetParent(second, false);
        // Disabled, so the collider on `part` belongs to the body of `second` further up, until
        // the kBodyEnabledAbove case turns this one on.
        mid->AddComponent<Rigidbody>()->SetEnabled(false);
        auto part = SceneObject::Create("part");
        part->SetParent(mid, false);
        part->AddComponent<SphereCollider>();
        auto holder = SceneObject::Create("holder");  // a body away from everything
        holder->GetTransform().SetPosition({8, 5, 0});
        // Kinematic, so gravity leaves it at y = 5 until it is needed as a new parent.
        holder->AddComponent<Rigidbody>()->isKinematic = true;
        auto changer = first->AddComponent<WorldChanger3D>();
        const ObjectHandle targets[] = {part, second, holder, mid};
        const ObjectHandle target = targets[c.where];
        if (c.enter_only) target->AddComponent<EnterOnly3D>();
        // Where the collider's calls do not go yet, the receiver is there from the start.
        const bool added = c.where == kOwn || c.where == kBodyAbove;
        Handle<ContactLog3D> log;
        if (!added) log = target->AddComponent<ContactLog3D>();
        Seconds(1);
        if (log) {
            // The collider's calls do not go to the target's object yet, so its receiver has heard
            // nothing although the pair has been touching.
            ASSERT_EQ(log->stays, 0) << c.what;
        }
        auto act = [&] {
            if (c.change_first) {
                second->GetTransform().SetPosition({2, 5, 0});
                RaycastHit hit;
                // The hit is not looked at; the query is made for the sync it brings.
                Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit);
            }
            if (c.where == kMovedUnderBody)
                part->SetParent(holder, true);
            else if (c.where == kBodyEnabledAbove)
                mid->GetComponent<Rigidbody>()->SetEnabled(true);
            else
                log = target->AddComponent<ContactLog3D>();
        };
        // From a call, `act` runs inside the first pair's stay, before the second pair is
        // delivered in the same step. Otherwise it runs here, before the step starts.
        if (c.from_call)
            changer->change = act;
        else
            act();
        Engine::RunFrame();
        ASSERT_TRUE(log) << c.what;
        EXPECT_EQ(log->stays, 1) << c.what;
        EXPECT_EQ(log->enters, 0) << c.what << ": it was touching already";
        ASSERT_GE(log->last.ContactCount(), 1) << c.what;
        for (const ContactPoint& p : log->last.contacts) {
            // The ball stood at (2, 0.5, 0) with radius 0.5, so it touches the ground at (2, 0,
            // 0). That must hold even after the change has moved it up to y = 5, as the calls
            // report the step's contacts and not the current poses.
            EXPECT_NEAR(p.point.x, 2, 0.05f) << c.what;
            EXPECT_NEAR(p.point.y, 0, 0.02f) << c.what << ": the step's point";
        }
        if (added) {
            Engine::RunFrame();
            // A ball moved away no longer touches in the next step, so it gets an exit in place of
            // the second stay.
            EXPECT_EQ(log->stays, c.change_first ? 1 : 2) << c.what;
            EXPECT_EQ(log->exits, c.change_first ? 1 : 0) << c.what;
        }
        if (added && !c.change_first) {
            // Removed between steps, and another added: stays again from its first step.
            Destroy(ComponentHandle(log));
            Engine::RunFrame();
            // The step before ran without the log, so whatever was remembered then about who takes
            // stays must not outlive the adding of this receiver.
            auto again = target->AddComponent<StayCounter3D>();
            Engine::RunFrame();
            EXPECT_EQ(again->stays, 1) << c.what;
        }
        for (auto o : {ground, first, second, holder}) DestroyImmediate(o);
    }
}

// The zone spans y 0.5 to 1.5 and there is no ground, so the ball falls in at the top and out at
// the bottom. The zone and the static block meet at the face x = 2, and without a body on either
// side that gives no calls.
TEST_F(Physics3DTest, Physics3DTriggerEnterStaysExitAndTwoStaticsNothing) {
    auto zone = Block("zone", {0, 1, 0}, {4, 1, 4});
    zone->GetComponent<Collider>()->isTrigger = true;
    auto zl = zone->AddComponent<ContactLog3D>();
    auto other = Block("static", {3, 1, 0}, {2, 2, 2});
    auto ol = other->AddComponent<ContactLog3D>();
    Ball("ball", {0, 3, 0});
    Seconds(2);
    EXPECT_EQ(zl->enters, 1);
    EXPECT_GT(zl->stays, 0);
    EXPECT_EQ(zl->exits, 1);
    EXPECT_EQ(ol->enters, 0) << "two statics never touch";
}

TEST_F(Physics3DTest, Physics3DContactsOfOneStepComeInColliderIdOrder) {
    Ground();
    // The colliders are made in the order c, a, b but stand at x = 4, 0 and 2, so the expected
    // list can come from neither names nor positions. Starting at the same height, 0.05 above
    // rest, the balls land in the same step.
    for (const char* name : {"c", "a", "b"}) {
        auto b =
            Ball(name, {static_cast<float>(Calls().size()) * 0 + (name[0] - 'a') * 2.0f, 0.55f, 0});
        b->AddComponent<ContactLog3D>();
    }
    Seconds(0.2);
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"c:enter:ground", "a:enter:ground", "b:enter:ground"}));
}

TEST_F(Physics3DTest, Physics3DLayerFilteringAndIgnoreCollision) {
    Physics::IgnoreLayerCollision(8, 9);
    auto ground = Ground();
    ground->SetLayer(9);
    auto ball = Ball("ball", {0, 2, 0});
    ball->SetLayer(8);
    Seconds(1);
    // Nothing stops the ball, which falls about 4.9 in the second and ends near -2.9.
    EXPECT_LT(Y(ball), 0) << "ignored layers fall through";

    // At x = 30, past the edge of the first ground, and with layers left at their default so that
    // the ignored pair of layers plays no part.
    auto g2 = Block("g2", {30, -0.5f, 0}, {4, 1, 4});
    auto b2 = Ball("b2", {30, 0.6f, 0});
    auto log = b2->AddComponent<ContactLog3D>();
    Seconds(1);
    ASSERT_EQ(log->enters, 1);
    // The pair is at rest and touching when it is ignored, so the change has to reach an existing
    // contact and not just new ones.
    Physics::IgnoreCollision(*b2->GetComponent<Collider>(), *g2->GetComponent<Collider>());
    Seconds(0.06);
    EXPECT_EQ(log->exits, 1) << "IgnoreCollision while resting: exit";
}

TEST_F(Physics3DTest, Physics3DRaycastsMasksSphereCastAndOverlap) {
    Block("near", {0, 0, 3}, {1, 1, 1});
    Block("far", {0, 0, 6}, {1, 1, 1});
    auto hidden = Block("hidden", {0, 0, 1.5f}, {1, 1, 0.2f});
    hidden->SetLayer(2);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider->Name(), "near") << "layer 2 is left out by default";
    // The near face of the block is at 3 - 0.5 = 2.5, which is also why the limit of 2 below finds
    // nothing.
    EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1, 1e-3f);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 2.0f));
    // The mask ~0 brings in layer 2 as well. Hits are ordered by distance: 1.4 for "hidden", 2.5
    // for "near", 5.5 for "far".
    auto all = Physics::RaycastAll({0, 0, 0}, {0, 0, 1}, INFINITY, ~0);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].collider->Name(), "hidden");
    EXPECT_EQ(all[2].collider->Name(), "far");
    ASSERT_TRUE(Physics::SphereCast({0, 0, 0}, 0.5f, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider->Name(), "near");
    // The distance is how far the sphere's centre travels: it stops a radius before the face, at
    // 2.5 - 0.5.
    EXPECT_NEAR(hit.distance, 2.0f, 0.05f);
    // The sphere reaches from z 3.3 to 5.7. The faces of "near" at 3.5 and of "far" at 5.5 are
    // both 1.0 from its centre, so distance does not decide which of them is found first.
    auto found = Physics::OverlapSphere({0, 0, 4.5f}, 1.2f);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->Name(), "near");
}

TEST_F(Physics3DTest, Physics3DMeshColliderHoldsABallAndBadMeshesAreEmpty) {
    LogCapture log;
    auto floor = SceneObject::Create("floor");
    auto mesh = floor->AddComponent<MeshCollider>();
    mesh->vertices = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    // Two triangles make up the square, both wound so that the cross product of their edges points
    // up, towards the ball.
    mesh->triangles = {0, 2, 1, 0, 3, 2};
    auto ball = Ball("ball", {0, 2, 0});
    Seconds(2);
    EXPECT_NEAR(Y(ball), 0.5f, 0.03f);

    auto bad = SceneObject::Create("bad");
    auto m2 = bad->AddComponent<MeshCollider>();
    m2->vertices = {{0, 0, 0}};
    // There is one vertex, so indices 1 and 2 point past the end. The mesh must be refused with an
    // error, leaving the collider without a shape.
    m2->triangles = {0, 1, 2};
    Engine::RunFrame();
    EXPECT_FALSE(m2->HasShape());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "index out of range"));
}

// Bounciness and friction of a pair come from both colliders' materials by the higher-ranked
// combine mode; materials changed by code hold from the next step.
TEST_F(Physics3DTest, Physics3DMaterialsCombineForBounceAndSlide) {
    auto ground = Ground();
    // A reference, so the rows below change the collider's own material in place, without any
    // further call to announce it.
    PhysicMaterial& ground_material = ground->GetComponent<BoxCollider>()->sharedMaterial;
    auto ball = Ball("ball", {0, 3, 0});
    PhysicMaterial& ball_material = ball->GetComponent<SphereCollider>()->sharedMaterial;
    auto rb = ball->GetComponent<Rigidbody>();
    // The top of the first bounce of a drop from 3 (at rest the ball sits at 0.5).
    auto bounce = [&] {
        // Puts the ball back at 3 at rest, then follows it for up to 150 frames. Heights count
        // only after it has come below 0.6, so the start height is not taken for the top. The loop
        // ends once the ball has risen and turned down again; without a bounce it never rises and
        // the full 150 frames pass.
        ball->GetTransform().SetPosition({0, 3, 0});
        rb->SetVelocity({0, 0, 0});
        float top = 0;
        bool hit = false, rose = false;
        for (int f = 0; f < 150; ++f) {
            Engine::RunFrame();
            hit = hit || Y(ball) < 0.6f;
            if (!hit) continue;
            top = std::max(top, Y(ball));
            rose = rose || rb->Velocity().y > 0.1f;
            if (rose && rb->Velocity().y < 0) break;
        }
        return top;
    };
    using M = PhysicMaterialCombine;
    // The modes differ within a row to show which one wins: Maximum over Minimum gives max(1, 0) =
    // 1, Minimum over Average gives min(1, 0.2) = 0.2, and Multiply over Average gives 0.8 * 0.25
    // = 0.2. With Average on both sides, 1 and 0 give 0.5.
    struct Case {
        float ball;
        M ball_mode;
        float ground;
        M ground_mode;
        float combined;
    } cases[] = {{1, M::Average, 0, M::Average, 0.5f},
                 {1, M::Maximum, 0, M::Minimum, 1},
                 {1, M::Average, 0.2f, M::Minimum, 0.2f},
                 {0.8f, M::Average, 0.25f, M::Multiply, 0.2f},
                 {0, M::Average, 0, M::Average, 0}};
    for (const Case& c : cases) {
        ball_material.bounciness = c.ball;
        ball_material.bounceCombine = c.ball_mode;
        ground_material.bounciness = c.ground;
        ground_material.bounceCombine = c.ground_mode;
        // The rebound speed is `combined` times the impact speed and the height goes with its
        // square. The drop is 3 - 0.5 = 2.5, so 0.5 gives a top of 0.5 + 2.5 * 0.25 = 1.125, and 1
        // gives back the full 3.
        const float expected = 0.5f + 2.5f * c.combined * c.combined;
        EXPECT_NEAR(bounce(), expected, 0.1f + 0.15f * c.combined) << c.combined;
    }

    // A box sliding on the ground; its material is that of the collider on its child object.
    auto box = SceneObject::Create("box");
    box->GetTransform().SetPosition({-5, 0.5f, 5});
    auto box_body = box->AddComponent<Rigidbody>();
    auto part = SceneObject::Create("part");
    part->SetParent(box, false);
    // The box is 0.5 high and centred 0.25 above the body's origin, so its bottom is level with
    // the origin and the body slides at y = 0.
    part->GetTransform().SetLocalPosition({0, 0.25f, 0});
    part->AddComponent<BoxCollider>()->size = {1, 0.5f, 1};
    PhysicMaterial& box_material = part->GetComponent<BoxCollider>()->sharedMaterial;
    struct Slide {
        float box, ground;
        M box_mode;
        // Without friction the box covers 6 in one second, from -5 to 1. With a friction of 1 it
        // slows by 9.81 per second and stops after 36 / (2 * 9.81) = 1.83, at about -3.17.
        float min_x, max_x;
    } slides[] = {{0, 1, M::Minimum, 0.8f, 1.2f}, {1, 1, M::Average, -3.7f, -2.8f}};
    for (const Slide& s : slides) {
        box_material.dynamicFriction = s.box;
        box_material.frictionCombine = s.box_mode;
        ground_material.dynamicFriction = s.ground;
        // The slide before left the box somewhere else, perhaps turned or moving, so pose and both
        // velocities are all set again.
        box->GetTransform().SetPosition({-5, 0, 5});
        box->GetTransform().SetRotation(Quaternion::Identity());
        box_body->SetVelocity({6, 0, 0});
        box_body->SetAngularVelocity({0, 0, 0});
        Seconds(1);
        const float x = box->GetTransform().Position().x;
        EXPECT_GT(x, s.min_x) << s.box;
        EXPECT_LT(x, s.max_x) << s.box;
    }
}

TEST_F(Physics3DTest, Physics3DDragForceModesAndBadInput) {
    auto o = SceneObject::Create("body");
    auto rb = o->AddComponent<Rigidbody>();
    rb->useGravity = false;
    rb->mass = 2;
    rb->drag = 0.5f;
    o->AddComponent<SphereCollider>();
    rb->SetVelocity({10, 0, 0});
    Engine::RunFrames(50);
    // Each step divides the speed by 1 + drag * dt = 1.01. After 50 steps 10 has come down to
    // about 6.08.
    EXPECT_NEAR(rb->Velocity().x, 10 * std::pow(1 / (1 + 0.5f * 0.02f), 50.0f), 1e-3f);

    // With drag left on, the speeds below would come out slightly under the plain values.
    rb->drag = 0;
    // The same input of 10 on a mass of 2 for one step of 0.02 s: Force gives 10 / 2 * 0.02 = 0.1,
    // Acceleration leaves out the mass and gives 0.2, Impulse leaves out the time and gives 5,
    // VelocityChange leaves out both and gives 10.
    struct Case {
        ForceMode mode;
        float dv;
    } cases[] = {{ForceMode::Force, 10.0f / 2 * 0.02f},
                 {ForceMode::Acceleration, 10.0f * 0.02f},
                 {ForceMode::Impulse, 5},
                 {ForceMode::VelocityChange, 10}};
    for (const auto& c : cases) {
        rb->SetVelocity({0, 0, 0});
        Engine::RunFrame();
        rb->AddForce({0, 10, 0}, c.mode);
        Engine::RunFrame();
        EXPECT_NEAR(rb->Velocity().y, c.dv, 1e-3f) << static_cast<int>(c.mode);
    }
    LogCapture log;
    rb->SetVelocity({NAN, 0, 0});
    rb->AddForce({0, INFINITY, 0});
    EXPECT_TRUE(log.Contains(LogLevel::Error, "not finite"));
}

TEST_F(Physics3DTest, Physics3DHingeHoldsAndJointOnInactiveObjectLetsGo) {
    auto door = SceneObject::Create("door");
    door->GetTransform().SetPosition({0, 5, 0});
    door->AddComponent<Rigidbody>();
    door->AddComponent<BoxCollider>()->size = {2, 0.2f, 1};
    auto hinge = door->AddComponent<HingeJoint>();
    // The door is 2 wide, so this is the middle of its left edge, at (-1, 5, 0) in the world. No
    // connected body is set, which ties the hinge to the world.
    hinge->anchor = {-1, 0, 0};
    hinge->axis = {0, 0, 1};
    Seconds(1);
    // The anchor is followed through the door's current pose: it has to stay in place while the
    // centre of the door goes down.
    Vector3 pin = door->GetTransform().TransformPoint({-1, 0, 0});
    EXPECT_NEAR(pin.y, 5, 0.05f);
    EXPECT_LT(Y(door), 4.8f) << "swings down about its pin";

    auto crate = SceneObject::Create("crate");
    crate->GetTransform().SetPosition({10, 5, 0});
    crate->AddComponent<Rigidbody>();
    crate->AddComponent<BoxCollider>();
    crate->AddComponent<FixedJoint>();
    Seconds(0.5);
    EXPECT_NEAR(Y(crate), 5, 0.05f) << "fixed to the world";
    crate->GetComponent<Joint>()->SetEnabled(false);
    Seconds(0.5);
    // Half a second of free fall is a little over 1.2, which takes the crate from 5 to below 3.8.
    EXPECT_LT(Y(crate), 4);
}

// Destroys the other side at once from inside its enter call.
class Crusher3D : public Component, public CollisionReceiver {
public:
    // Runs while the step's calls are being delivered, so the rest of the delivery has to cope
    // with a collider that has just gone. The counter goes up first and does not depend on the
    // other side.
    void OnCollisionEnter(const Collision& c) override {
        ++enters;
        if (c.gameObject) DestroyImmediate(c.gameObject);
    }
    int enters = 0;
};

TEST_F(Physics3DTest, Physics3DDestroyedOrDisabledTouchersGiveTheOtherSideAnExit) {
    auto ground = Ground();
    auto log = ground->AddComponent<ContactLog3D>();
    auto ball = Ball("ball", {0, 0.6f, 0});
    Seconds(0.5);
    ASSERT_EQ(log->enters, 1);
    Destroy(ball);
    Seconds(0.04);
    EXPECT_EQ(log->exits, 1) << "exit on the next step";
    // The ball no longer exists when the exit is delivered, so the ground learns that a contact
    // ended but not with whom.
    EXPECT_EQ(Calls().back(), "ground:exit:none");

    auto ball2 = Ball("ball2", {3, 0.6f, 0});
    Seconds(0.5);
    ASSERT_EQ(log->enters, 2);
    // Only the collider is switched off. The body stays in the world and keeps falling, now
    // through the ground.
    ball2->GetComponent<Collider>()->SetEnabled(false);
    Seconds(0.04);
    EXPECT_EQ(log->exits, 2);
    Seconds(0.5);
    EXPECT_LT(Y(ball2), 0) << "a disabled collider holds nothing";

    // At x = -30, away from the ground, so the victim touches the crusher alone and the ground's
    // log must stay as it was.
    auto crusher = Block("crusher", {-30, -0.5f, 0}, {2, 1, 2});
    auto c = crusher->AddComponent<Crusher3D>();
    auto victim = Ball("victim", {-30, 1, 0});
    auto victim_log = victim->AddComponent<ContactLog3D>();
    Seconds(0.5);
    EXPECT_EQ(c->enters, 1);
    EXPECT_FALSE(victim) << "destroyed inside the enter call";
    EXPECT_FALSE(victim_log) << "and its calls with it";
    EXPECT_EQ(log->exits, 2) << "nothing more for the ground";
}

// The ship's body has no collider of its own; hull and keel are parts of it with a layer each. The
// hull, on the default layer, must carry the ship while the keel, on the ignored layer, sinks into
// the ground.
TEST_F(Physics3DTest, Physics3DChildCollidersJoinTheBodyWithTheirOwnLayers) {
    Physics::IgnoreLayerCollision(8, 9);
    auto ground = Ground();
    ground->SetLayer(9);
    auto ship = SceneObject::Create("ship");
    ship->SetLayer(8);  // the body's own layer does not decide for its children
    ship->GetTransform().SetPosition({0, 3, 0});
    ship->AddComponent<Rigidbody>();
    auto ship_log = ship->AddComponent<ContactLog3D>();
    auto hull = SceneObject::Create("hull");
    hull->SetParent(ship);
    hull->GetTransform().SetLocalPosition({0, -1, 0});
    hull->AddComponent<BoxCollider>();
    auto hull_log = hull->AddComponent<ContactLog3D>();
    // Lower than the hull and on the ignored layer: it must pass into the ground.
    auto keel = SceneObject::Create("keel");
    keel->SetParent(ship);
    keel->SetLayer(8);
    // With the ship resting at 1.5 the keel is centred at -0.7 and spans -1.2 to -0.2, well inside
    // the ground. Were it to collide, the ship would come to rest higher.
    keel->GetTransform().SetLocalPosition({0, -2.2f, 0});
    keel->AddComponent<BoxCollider>()->size = {0.2f, 1, 0.2f};
    auto keel_log = keel->AddComponent<ContactLog3D>();
    Seconds(2);
    // The hull's centre is 1 below the ship and its bottom 0.5 lower, so the ship rests at 1.5.
    EXPECT_NEAR(Y(ship), 1.5f, 0.03f) << "the child's box carries the body";
    // The ground's contact with the hull is reported both to the hull's object and to the object
    // of the body above it.
    EXPECT_EQ(ship_log->enters, 1);
    EXPECT_EQ(hull_log->enters, 1);
    EXPECT_EQ(keel_log->enters, 0);
    EXPECT_EQ(hull->GetComponent<Collider>()->AttachedRigidbody(), ship->GetComponent<Rigidbody>());

    // Now the hull is ignored too, although its pair with the ground is already touching: the pair
    // ends and the ship loses its only support.
    hull->SetLayer(8);
    Seconds(0.1);
    EXPECT_EQ(hull_log->exits, 1) << "SetLayer on a child re-filters its pairs";
    Seconds(0.5);
    EXPECT_LT(Y(ship), 0.5f);
}

// A collider's object moved from one body to another: the first body loses the collider, the
// second carries it from the next step.
TEST_F(Physics3DTest, Physics3DChildColliderMovedToAnotherBodyLeavesTheFirst) {
    Ground();
    // The two placements take different paths: a lone collider at the body's origin lends the body
    // its own shape, one beside it goes through a compound. Both must let go of the collider.
    for (bool direct : {true, false}) {  // the collider at the first body's origin or beside it
        auto first = SceneObject::Create("first");
        first->GetTransform().SetPosition({-3, 2, 0});
        first->AddComponent<Rigidbody>();
        auto part = SceneObject::Create("part");
        part->SetParent(first, false);
        part->GetTransform().SetLocalPosition({direct ? 0.0f : 0.5f, 0, 0});
        part->AddComponent<SphereCollider>();
        auto second = Ball("second", {3, 2, 0});
        Seconds(1);
        ASSERT_NEAR(part->GetTransform().Position().y, 0.5f, 0.05f) << "held by the first";
        // Keeps the world pose, so the part stays about 6 away from the second body's own ball and
        // becomes a distant part of that body.
        part->SetParent(second, true);
        Seconds(1);
        EXPECT_LT(first->GetTransform().Position().y, -1) << "no collider left: falls " << direct;
        const Vector3 at = part->GetTransform().Position();
        EXPECT_GT(at.y, 0.4f) << "held up by the ground " << direct;
        RaycastHit hit;
        // Cast straight down on the part, to see that queries too report it as belonging to the
        // second body.
        ASSERT_TRUE(Physics::Raycast({at.x, 5, at.z}, {0, -1, 0}, hit)) << direct;
        EXPECT_EQ(hit.collider, part->GetComponent<SphereCollider>()) << direct;
        EXPECT_EQ(hit.rigidbody, second->GetComponent<Rigidbody>()) << direct;
        Destroy(first);
        Destroy(second);
    }
}

// isTrigger is a plain field: set by code on a touching static, the pair's calls turn into
// trigger calls from the next step, and back.
TEST_F(Physics3DTest, Physics3DTriggerFlagSetByCodeDecidesTheCallsOfATouchingPair) {
    // Counts the two kinds of stay apart, as the test is about which of them arrives.
    struct Kinds : Component, CollisionReceiver, TriggerReceiver {
        int collision_stays = 0, trigger_stays = 0;
        void OnCollisionStay(const Collision&) override { ++collision_stays; }
        void OnTriggerStay(Collider&) override { ++trigger_stays; }
    };
    auto ground = Ground();
    auto ball = Ball("ball", {0, 0.5f, 0});
    auto kinds = ball->AddComponent<Kinds>();
    Seconds(0.5);
    ASSERT_GT(kinds->collision_stays, 0);
    EXPECT_EQ(kinds->trigger_stays, 0);
    auto collider = ground->GetComponent<BoxCollider>();
    collider->isTrigger = true;
    kinds->collision_stays = 0;
    Engine::RunFrames(5);
    EXPECT_EQ(kinds->collision_stays, 0);
    // Five stays in five frames leave no step for a trigger enter: the pair goes on touching and
    // only the kind of its calls changes. In that time the unsupported ball sinks about 0.05, so
    // it is still in contact when the ground turns solid again.
    EXPECT_EQ(kinds->trigger_stays, 5);
    collider->isTrigger = false;
    kinds->trigger_stays = 0;
    Engine::RunFrames(5);
    EXPECT_EQ(kinds->collision_stays, 5);
    EXPECT_EQ(kinds->trigger_stays, 0);
}

TEST_F(Physics3DTest, Physics3DStaticMovedOrScaledByCodeIsPushedBeforeTheStep) {
    auto ground = Ground();
    auto ball = Ball("ball", {0, 1, 0});
    Seconds(1);
    ASSERT_NEAR(Y(ball), 0.5f, 0.02f);
    // The top face goes down to -2.5 + 0.5 = -2, so the ball, which must not be left resting on
    // the old place, settles at -1.5.
    ground->GetTransform().SetPosition({0, -2.5f, 0});
    Seconds(1.5);
    EXPECT_NEAR(Y(ball), -1.5f, 0.03f);
    ground->GetTransform().SetLocalScale({1, 3, 1});  // top face now at -2.5 + 1.5 = -1
    Seconds(1.5);
    // The new top at -1 is above the ball's centre at -1.5, so the ball has to be pushed up out of
    // the ground to rest at -0.5.
    EXPECT_NEAR(Y(ball), -0.5f, 0.05f);
}

TEST_F(Physics3DTest, Physics3DJointOnAnInactiveObjectDoesNotAct) {
    auto root = SceneObject::Create("root");
    auto post = SceneObject::Create("post");
    post->SetParent(root);
    post->GetTransform().SetPosition({0, 5, 0});
    post->AddComponent<Rigidbody>()->isKinematic = true;
    post->AddComponent<BoxCollider>();
    auto crate = SceneObject::Create("crate");
    crate->GetTransform().SetPosition({3, 5, 0});
    crate->AddComponent<Rigidbody>();
    crate->AddComponent<BoxCollider>();
    crate->AddComponent<FixedJoint>()->connectedBody = post->GetComponent<Rigidbody>();
    Seconds(0.5);
    EXPECT_NEAR(Y(crate), 5, 0.05f) << "held by the post";
    // Switches off `post` through its parent. The crate and its joint stay active, so the joint
    // has to notice the state of the body at its other end.
    root->SetActive(false);
    Seconds(0.5);
    EXPECT_LT(Y(crate), 4) << "its partner is inactive: the joint stops acting";

    auto swing = SceneObject::Create("swing");
    swing->GetTransform().SetPosition({10, 5, 0});
    swing->AddComponent<Rigidbody>();
    swing->AddComponent<BoxCollider>();
    swing->AddComponent<FixedJoint>();
    Seconds(0.5);
    ASSERT_NEAR(Y(swing), 5, 0.05f);
    // Here the joint's own object is switched off, along with its body. Back on, the crate must be
    // held where it stood, and not have fallen in between.
    swing->SetActive(false);
    Seconds(0.5);
    swing->SetActive(true);
    Seconds(0.5);
    EXPECT_NEAR(Y(swing), 5, 0.05f) << "active again: fixed where it was";
}

// Queries skip the sync while nothing changed: every change made between two queries must
// still reach the second one.
TEST_F(Physics3DTest, Physics3DQueriesSeeWhatChangedSinceTheLastQuery) {
    auto wall = Block("wall", {0, 0, 3}, {1, 1, 1});
    // A miss gives -1, which cannot be mistaken for a distance.
    auto ray = [](Vector3 from, Vector3 dir) {
        RaycastHit hit;
        return Physics::Raycast(from, dir, hit) ? hit.distance : -1.0f;
    };
    EXPECT_NEAR(ray({0, 0, 0}, {0, 0, 1}), 2.5f, 1e-3f);
    wall->GetTransform().SetPosition({0, 0, 5});
    EXPECT_NEAR(ray({0, 0, 0}, {0, 0, 1}), 4.5f, 1e-3f) << "moved by code";
    auto holder = SceneObject::Create("holder");
    holder->GetTransform().SetPosition({0, 0, 10});
    // Without keeping the world pose, the wall's local z of 5 now counts from the holder at 10: it
    // stands at 15, with its face at 14.5.
    wall->SetParent(holder, false);
    EXPECT_NEAR(ray({0, 0, 0}, {0, 0, 1}), 14.5f, 1e-3f) << "reparented";
    // The wall's own transform is not touched. It stands at 1 + 5 = 6 because its parent moved,
    // and the query has to see that as well.
    holder->GetTransform().SetPosition({0, 0, 1});
    EXPECT_NEAR(ray({0, 0, 0}, {0, 0, 1}), 5.5f, 1e-3f) << "its parent moved";
    wall->GetComponent<BoxCollider>()->size = {1, 1, 3};
    // `size` is a plain field, so writing it does not tell the world anything, and a query that
    // finds nothing marked as changed skips its sync. The face is now at 6 - 1.5 = 4.5.
    wall->GetComponent<Collider>()->MarkChanged();
    EXPECT_NEAR(ray({0, 0, 0}, {0, 0, 1}), 4.5f, 1e-3f) << "resized";
    wall->GetComponent<Collider>()->SetEnabled(false);
    EXPECT_LT(ray({0, 0, 0}, {0, 0, 1}), 0) << "disabled";

    auto ball = Ball("ball", {5, 4, 0});
    EXPECT_NEAR(ray({5, 10, 0}, {0, -1, 0}), 5.5f, 1e-3f) << "a body added";
    Seconds(0.5);
    // The distance from the ray's start at y = 10 to the top of the ball, taken from where the
    // step left it. No transform was set by code here, so the query has to allow for what the step
    // itself moved.
    float fallen = 10 - Y(ball) - 0.5f;
    ASSERT_GT(fallen, 6.5f);
    EXPECT_NEAR(ray({5, 10, 0}, {0, -1, 0}), fallen, 1e-3f) << "where the step left it";
    ball->GetTransform().SetPosition({5, 4, 0});
    EXPECT_NEAR(ray({5, 10, 0}, {0, -1, 0}), 5.5f, 1e-3f) << "a body moved by code";
    EXPECT_EQ(Physics::OverlapSphere({5, 4, 0}, 0.1f).size(), 1u);
}

TEST_F(Physics3DTest, Physics3DBodyAddedAboveAColliderAfterAQueryTakesIt) {
    Ground();
    auto ship = SceneObject::Create("ship");
    ship->GetTransform().SetPosition({0, 1.5f, 0});  // its hull on the ground
    auto hull = SceneObject::Create("hull");
    hull->SetParent(ship);
    hull->GetTransform().SetLocalPosition({0, -1, 0});
    hull->AddComponent<BoxCollider>();
    RaycastHit hit;
    // This first query makes the hull known as a static object; the body added afterwards then has
    // to take over a collider already in use.
    ASSERT_TRUE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, hit));
    EXPECT_FALSE(hit.rigidbody) << "static so far";
    auto body = ship->AddComponent<Rigidbody>();
    ASSERT_TRUE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.rigidbody, body);
    Engine::RunFrame();
    // One step of free fall would give 9.81 * 0.02 = 0.196 downwards, so a speed this small shows
    // that the hull was already touching the ground for the new body.
    EXPECT_GT(body->Velocity().y, -0.05f) << "the hull holds the new body from its first step";
    Seconds(1);
    EXPECT_NEAR(Y(ship), 1.5f, 0.03f);
    body->SetEnabled(false);
    ASSERT_TRUE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, hit));
    EXPECT_FALSE(hit.rigidbody);
    // The hull is centred at 0.5 with its top at 1, so the ray from 5 travels 4.
    EXPECT_NEAR(hit.distance, 4, 0.05f) << "static again where the body stopped";
}

// The nearest hit under each rule is what the all-hits query puts first.
TEST_F(Physics3DTest, Physics3DNearestHitKeepsMaskTriggerAndChildRules) {
    auto zone = Block("zone", {0, 0, 2}, {1, 1, 0.2f});
    zone->GetComponent<Collider>()->isTrigger = true;
    auto hidden = Block("hidden", {0, 0, 3}, {1, 1, 0.2f});
    hidden->SetLayer(2);
    // A body whose nearer child is on layer 9 and farther child on layer 0.
    auto cart = SceneObject::Create("cart");
    cart->GetTransform().SetPosition({0, 0, 6});
    cart->AddComponent<Rigidbody>()->isKinematic = true;
    // The cart is at z = 6, so "front" stands at 5 and "back" at 7, both parts of one body.
    for (auto [name, z, layer] : {std::tuple{"front", -1.0f, 9}, std::tuple{"back", 1.0f, 0}}) {
        auto part = SceneObject::Create(name);
        part->SetParent(cart);
        part->SetLayer(layer);
        part->GetTransform().SetLocalPosition({0, 0, z});
        part->AddComponent<BoxCollider>()->size = {1, 1, 0.2f};
    }
    Block("far", {0, 0, 10}, {1, 1, 1});
    struct Case {
        int32_t mask;
        bool triggers;
        const char* nearest;
    };
    // Each row takes away what was nearest before: first the trigger, then layer 2 with the
    // default mask. Leaving out layer 9 must skip "front" and still find "back" in the same body,
    // so the mask has to be held against each child's layer and not the body's. The last row
    // matches no object.
    for (const Case& c :
         {Case{~0, true, "zone"}, Case{~0, false, "hidden"},
          Case{kDefaultRaycastLayers, false, "front"}, Case{~(1 << 2 | 1 << 9), false, "back"},
          Case{1 << 9, true, "front"}, Case{1 << 5, true, nullptr}}) {
        Physics::SetQueriesHitTriggers(c.triggers);
        RaycastHit hit;
        bool found = Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, INFINITY, c.mask);
        auto all = Physics::RaycastAll({0, 0, 0}, {0, 0, 1}, INFINITY, c.mask);
        SCOPED_TRACE(c.nearest ? c.nearest : "none");
        ASSERT_EQ(found, c.nearest != nullptr);
        ASSERT_EQ(all.empty(), !found);
        if (!found) continue;
        EXPECT_EQ(hit.collider->Name(), c.nearest);
        // Both queries must agree on the same collider, not just on the distance.
        EXPECT_EQ(hit.collider, all.front().collider);
        EXPECT_NEAR(hit.distance, all.front().distance, 1e-5f);
        EXPECT_NEAR(hit.normal.z, -1, 1e-3f);
        // Only the parts of the cart have a body; the other blocks are static and give an empty
        // handle.
        EXPECT_EQ(static_cast<bool>(hit.rigidbody),
                  std::string(c.nearest) == "front" || std::string(c.nearest) == "back");
    }
}

// Bodies whose objects sit below other bodies' objects, each with a twin: a root body started
// alike far off in z, so the library moves both alike. After every step each body's world pose
// is its twin's, whatever order the bodies joined the world in.
struct Nested3D {
    // Parents come before their children. The first entry is a root, which the check at the end of
    // the test relies on.
    std::vector<std::pair<ObjectHandle, ObjectHandle>> bodies;  // body, twin
};

// Declared ahead because the case type takes the fixture in its build function, while the fixture
// needs the case type as its parameter.
class Physics3DNestedBodies;

struct Nested3DCase {
    const char* name;
    std::function<Nested3D(Physics3DNestedBodies&)> build;
    // Runs before checked frame `frame`: changes made by code between steps.
    std::function<void(int frame, Nested3D&)> between = nullptr;
};

class Physics3DNestedBodies : public Physics3DTest,
                              public ::testing::WithParamInterface<Nested3DCase> {
public:
    // Along z, while the bodies of a case are spread along x, so a twin stays clear of them; it is
    // taken off again when positions are compared.
    static constexpr float kTwinOffset = 10;
    // A falling, spinning ball and its twin; the ball joins the world first.
    std::pair<ObjectHandle, ObjectHandle> Spinning(const std::string& name, Vector3 at,
                                                   Vector3 spin) {
        auto o = Ball(name, at);
        auto twin = Ball(name + " twin", at + Vector3{0, 0, kTwinOffset});
        // Both get the same spin while still roots, before a case puts the first of them below
        // another body.
        for (auto& x : {o, twin}) x->GetComponent<Rigidbody>()->SetAngularVelocity(spin);
        return {o, twin};
    }
};

// Below `parent`, keeping its world pose.
void Under3D(const ObjectHandle& child, const ObjectHandle& parent) {
    child->SetParent(parent);
}

const Nested3DCase kNested3DCases[] = {
    {"ChildJoinsAfterItsParent",
     [](Physics3DNestedBodies& t) {
         auto parent = t.Spinning("parent", {0, 6, 0}, {0, 0, 1.5f});
         auto child = t.Spinning("child", {3, 6, 0}, {0.5f, 0, -1});
         Under3D(child.first, parent.first);
         return Nested3D{{parent, child}};
     }},
    {"ChildJoinsBeforeItsParent",
     [](Physics3DNestedBodies& t) {
         auto child = t.Spinning("child", {3, 6, 0}, {0.5f, 0, -1});
         // Made after the child, so in join order the child would be written back first, and then
         // be carried along when its parent is placed.
         auto parent = t.Spinning("parent", {0, 6, 0}, {0, 0, 1.5f});
         Under3D(child.first, parent.first);
         return Nested3D{{parent, child}};
     }},
    // Three deep, with a bodiless object between the grandchild and its parent body.
    {"GrandchildJoinsFirst",
     [](Physics3DNestedBodies& t) {
         auto grandchild = t.Spinning("grandchild", {6, 6, 0}, {0, 1, 0});
         auto child = t.Spinning("child", {3, 6, 0}, {0.5f, 0, -1});
         auto parent = t.Spinning("parent", {0, 6, 0}, {0, 0, 1.5f});
         auto holder = SceneObject::Create("holder");
         // Away from both the child and the grandchild, so the pose of the grandchild goes through
         // an offset that turns with the child.
         holder->GetTransform().SetPosition({4, 7, 0});
         Under3D(holder, child.first);
         Under3D(grandchild.first, holder);
         Under3D(child.first, parent.first);
         return Nested3D{{parent, child, grandchild}};
     }},
    // Both join as roots; the one that joined first is put below the other between steps.
    {"ReparentedBetweenSteps",
     [](Physics3DNestedBodies& t) {
         auto first = t.Spinning("first", {3, 6, 0}, {0.5f, 0, -1});
         auto second = t.Spinning("second", {0, 6, 0}, {0, 0, 1.5f});
         // `second` is listed first because it becomes the parent, although `first` joined the
         // world earlier.
         return Nested3D{{second, first}};
     },
     [](int frame, Nested3D& n) {
         // By now both bodies are in the world and have been stepped five times, so the order has
         // to follow a change of parent alone, with no body joining.
         if (frame == 5) Under3D(n.bodies[1].first, n.bodies[0].first);
     }},
};

// The library moves bodies in world space and knows nothing of the objects' parents. If a child
// were placed before its parent, the parent's move would shift it once more: with the parent going
// down by 0.1, the child would end 0.1 below its twin.
TEST_P(Physics3DNestedBodies, EveryBodyEndsEachStepAtItsLibraryPose) {
    Nested3D n = GetParam().build(*this);
    for (int frame = 0; frame < 40; ++frame) {
        if (GetParam().between) GetParam().between(frame, n);
        Engine::RunFrame();
        for (auto& [o, twin] : n.bodies) {
            const Vector3 p = o->GetTransform().Position();
            const Vector3 q = twin->GetTransform().Position();
            EXPECT_NEAR(p.x, q.x, 1e-4f) << o->Name() << ", frame " << frame;
            EXPECT_NEAR(p.y, q.y, 1e-4f) << o->Name() << ", frame " << frame;
            EXPECT_NEAR(p.z, q.z - kTwinOffset, 1e-4f) << o->Name() << ", frame " << frame;
            EXPECT_LT(
                Quaternion::Angle(o->GetTransform().Rotation(), twin->GetTransform().Rotation()),
                0.1f)
                << o->Name() << ", frame " << frame;
        }
        // Stops at the first bad frame: later ones would repeat the failure for each body, up to
        // 40 times.
        if (HasFailure()) return;
    }
    // Bodies that did not move at all would match their twins too. After 0.8 s of falling from 6
    // the root is near 2.8.
    EXPECT_LT(Y(n.bodies[0].first), 5) << "they fell";
}

// The case names become part of the test names, so each has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(JoinOrders, Physics3DNestedBodies, ::testing::ValuesIn(kNested3DCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

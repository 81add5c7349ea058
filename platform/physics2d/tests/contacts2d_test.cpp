// 2D contact calls: enter, stay and exit on both sides, triggers, ordering within a step, layer
// and pair filtering, destroyed and disabled parties, child colliders and statics moved by code.
#include <functional>
#include <utility>
#include <vector>

#include <engine/log.h>

#include "physics2d_testing.h"

namespace physics2dtest {
namespace {

using namespace engine;

// Brings colliders into touch and checks which receivers are called, how often, in what order and
// with what record. Some receivers only count, ContactLog also keeps the last record, and others
// move, destroy or reparent objects from inside a call, so that the rest of the step is delivered
// in a world that has just changed. Most tests let a contact settle, check the counts, make one
// change and advance again, since the resulting enter or exit comes with a later step. Calls()
// gathers the enters and exits of all ContactLogs in order of delivery, which is how order across
// objects is checked.
TEST_F(Physics2DTest, Physics2DBallRestsOnStaticBoxWithOneEnterEachSideAndStays) {
    auto ground = Ground("ground");
    auto ball = Ball("ball", {0, 3});
    auto ball_log = ball->AddComponent<ContactLog>();
    auto ground_log = ground->AddComponent<ContactLog>();
    Seconds(2);
    EXPECT_NEAR(Y(ball), 0.5f, 0.02f);
    EXPECT_EQ(ball_log->enters, 1);
    EXPECT_EQ(ground_log->enters, 1);
    // The fall of 2.5 takes about 0.7 s, some 36 of the 100 steps, so 20 stays is a loose lower
    // bound. The exact rule is the next one: both sides get the same number.
    EXPECT_GT(ball_log->stays, 20);
    EXPECT_EQ(ball_log->stays, ground_log->stays);
    EXPECT_EQ(ball_log->exits + ground_log->exits, 0);

    // A record is seen from its receiver: gameObject, collider and rigidbody are the other side,
    // otherCollider is the receiver's own.
    const Collision2D& c = ball_log->last;
    EXPECT_EQ(c.gameObject, ground);
    EXPECT_EQ(c.collider, ground->GetComponent<Collider2D>());
    EXPECT_EQ(c.otherCollider, ball->GetComponent<Collider2D>());
    EXPECT_FALSE(c.rigidbody) << "the ground is static";
    ASSERT_GE(c.ContactCount(), 1);
    EXPECT_NEAR(c.Contacts()[0].normal.y, 1, 1e-3f) << "points towards the ball";
    // Both sides are told of the same contact, with the normal turned round for each receiver.
    EXPECT_NEAR(ground_log->last.Contacts()[0].normal.y, -1, 1e-3f) << "towards the ground";
    EXPECT_NEAR(c.Contacts()[0].point.y, 0, 0.02f);
}

// Changes the world from inside a contact call, once armed.
class WorldChanger : public Component, public CollisionReceiver2D {
public:
    std::function<void()> change;
    void OnCollisionStay2D(const Collision2D&) override {
        // The function is moved out before it runs, so it acts in one stay only, and it stays
        // alive in a local while it changes the world.
        if (auto f = std::exchange(change, nullptr)) f();
    }
};

// A pair's points are read from the library contacts only when a record needs them. Each case here
// moves or frees those contacts during the first pair's call, so the second pair's points must
// have been read before the change took hold.
TEST_F(Physics2DTest, Physics2DContactPointsAreTheStepsWhateverEarlierCallsChange) {
    struct Case {
        const char* what;
        std::function<void(ObjectHandle ground, ObjectHandle other)> change;
    } cases[] = {
        {"other ball moved and pushed by a query",
         [](ObjectHandle, ObjectHandle other) {
             other->GetTransform().SetPosition({2, 5, 0});
             // Called for its side effect: a query syncs first, which carries the new position
             // into the library world in the middle of the delivery. The result does not matter.
             Physics2D::OverlapPoint({0, 0});
         }},
        {"ground destroyed", [](ObjectHandle ground, ObjectHandle) { DestroyImmediate(ground); }},
        {"other ball's body type changed and pushed by a query",
         [](ObjectHandle, ObjectHandle other) {
             other->GetComponent<Rigidbody2D>()->bodyType = RigidbodyType2D::Kinematic;
             Physics2D::OverlapPoint({0, 0});
         }},
    };
    for (const auto& c : cases) {
        auto ground = Ground("ground");
        auto first = Ball("first", {-2, 0.5f});  // its pair with the ground is delivered first
        auto second = Ball("second", {2, 0.5f});
        auto changer = first->AddComponent<WorldChanger>();
        auto log = second->AddComponent<ContactLog>();
        Seconds(1);
        ASSERT_GT(log->stays, 0) << c.what;
        int stays = log->stays;
        // Armed only once both balls rest, so the change falls in the single frame that follows.
        // The references it captures last until the end of this loop pass.
        changer->change = [&] { c.change(ground, second); };
        Engine::RunFrame();
        // The step still owes this ball its stay, even with the ground destroyed or the ball
        // itself moved away.
        EXPECT_EQ(log->stays, stays + 1) << c.what;
        ASSERT_GE(log->last.ContactCount(), 1) << c.what;
        for (const ContactPoint2D& p : log->last.Contacts()) {
            // The ball rested at x = 2 on a surface at y = 0. Points read after the change would
            // not be the step's own.
            EXPECT_NEAR(p.point.x, 2, 0.05f) << c.what;
            EXPECT_NEAR(p.point.y, 0, 0.02f) << c.what;
            EXPECT_NEAR(p.normal.y, 1, 1e-3f) << c.what;
        }
        for (auto o : {ground, first, second}) DestroyImmediate(o);
    }
}

// Receivers taking some of the calls: the others stay the interfaces' empty ones.
struct CallCount {
    int enters = 0, stays = 0;
};
// Overrides no stay, so on an object that also holds a stay receiver it must neither get stays nor
// keep them from the other.
class EnterOnly : public Component,
                  public CollisionReceiver2D,
                  public TriggerReceiver2D,
                  public CallCount {
public:
    void OnCollisionEnter2D(const Collision2D&) override { ++enters; }
    void OnTriggerEnter2D(Collider2D&) override { ++enters; }
};
class StayCounter : public Component,
                    public CollisionReceiver2D,
                    public TriggerReceiver2D,
                    public CallCount {
public:
    void OnCollisionStay2D(const Collision2D&) override { ++stays; }
    void OnTriggerStay2D(Collider2D&) override { ++stays; }
};
// Declares nothing itself: its stays have to be found in the class between it and the interfaces.
class StaysFromBase : public StayCounter {};
// A call made through the interface reaches a protected override, since C++ checks access against
// the interface's declaration. Deciding which calls a type takes must therefore count these too.
class ProtectedStays : public Component,
                       public CollisionReceiver2D,
                       public TriggerReceiver2D,
                       public CallCount {
protected:
    void OnCollisionStay2D(const Collision2D&) override { ++stays; }
    void OnTriggerStay2D(Collider2D&) override { ++stays; }
};

TEST_F(Physics2DTest, Physics2DStaysReachTheReceiversWhoseTypesTakeThem) {
    struct Case {
        const char* what;
        bool trigger;
        std::function<CallCount*(ObjectHandle)> add;
    } cases[] = {
        {"stay in an intermediate base", false,
         [](ObjectHandle o) { return o->AddComponent<StaysFromBase>().Get(); }},
        {"protected stay", false,
         [](ObjectHandle o) { return o->AddComponent<ProtectedStays>().Get(); }},
        {"trigger stay in an intermediate base", true,
         [](ObjectHandle o) { return o->AddComponent<StaysFromBase>().Get(); }},
        {"protected trigger stay", true,
         [](ObjectHandle o) { return o->AddComponent<ProtectedStays>().Get(); }},
    };
    for (const auto& c : cases) {
        auto ground = Ground("ground");
        ground->GetComponent<Collider2D>()->isTrigger = c.trigger;
        // On the ground, or floating inside it when it is a trigger.
        auto ball = Ball("ball", {0, c.trigger ? 0.2f : 0.5f});
        // A trigger holds nothing up, so without this the ball would fall out of the ground and
        // its stays would end.
        if (c.trigger) ball->GetComponent<Rigidbody2D>()->gravityScale = 0;
        auto enter_only = ball->AddComponent<EnterOnly>();  // first on the object
        CallCount* stays = c.add(ball);
        Seconds(1);
        EXPECT_EQ(enter_only->enters, 1) << c.what;
        // One second is 50 steps and the first touch is an enter, not a stay, which leaves at most
        // 49; 45 allows for a slightly later touch.
        EXPECT_GE(stays->stays, 45) << c.what << ": a stay every step after the enter";
        EXPECT_EQ(stays->enters, 0) << c.what;
        for (auto o : {ground, ball}) DestroyImmediate(o);
    }
}

// Points are not read for a pair that nobody listens to, so a receiver that arrives late, even
// during the delivery itself, has to find its pair still able to give this step's points.
TEST_F(Physics2DTest, Physics2DReceiverAddedToATouchingObjectGetsStaysFromItsFirstChance) {
    struct Case {
        const char* what;
        bool from_call;     // added by the first pair's stay call, in the same step
        bool change_first;  // that call first moves the ball away and pushes it by a query
        bool enter_only;    // the object holds a receiver taking no stays before
    } cases[] = {
        {"added between steps", false, false, false},
        {"added by an earlier pair's call", true, false, false},
        {"added by an earlier pair's call after a change", true, true, false},
        {"added between steps beside a receiver taking no stays", false, false, true},
        {"added by an earlier pair's call beside a receiver taking no stays", true, false, true},
    };
    for (const auto& c : cases) {
        auto ground = Ground("ground");
        auto first = Ball("first", {-2, 0.5f});  // its pair with the ground is delivered first
        auto second = Ball("second", {2, 0.5f});
        auto changer = first->AddComponent<WorldChanger>();
        if (c.enter_only) second->AddComponent<EnterOnly>();
        Seconds(1);
        Handle<ContactLog> log;
        auto add = [&] { log = second->AddComponent<ContactLog>(); };
        if (c.from_call) {
            changer->change = [&] {
                if (c.change_first) {
                    // The move comes before the receiver exists: the stay it then gets must carry
                    // points kept from before the move, at y = 0 and not near 5.
                    second->GetTransform().SetPosition({2, 5, 0});
                    Physics2D::OverlapPoint({0, 0});
                }
                add();
            };
        } else {
            add();
        }
        Engine::RunFrame();
        ASSERT_TRUE(log) << c.what;
        // The first chance is this very frame, whether the receiver came before the step or from a
        // call within it.
        EXPECT_EQ(log->stays, 1) << c.what;
        EXPECT_EQ(log->enters, 0) << c.what << ": it was touching already";
        ASSERT_GE(log->last.ContactCount(), 1) << c.what;
        for (const ContactPoint2D& p : log->last.Contacts()) {
            EXPECT_NEAR(p.point.x, 2, 0.05f) << c.what;
            EXPECT_NEAR(p.point.y, 0, 0.02f) << c.what << ": the step's point";
        }
        Engine::RunFrame();
        // A ball moved to y = 5 no longer touches, so the second frame brings its exit in place of
        // a second stay.
        EXPECT_EQ(log->stays, c.change_first ? 1 : 2) << c.what;
        EXPECT_EQ(log->exits, c.change_first ? 1 : 0) << c.what;
        if (!c.change_first) {
            // Removed between steps, and another added: stays again from its first step.
            Destroy(ComponentHandle(log));
            // This frame lets the removal take effect and leaves the pair touching with no
            // receiver of stays, so the one added next has to be noticed afresh.
            Engine::RunFrame();
            auto again = second->AddComponent<StayCounter>();
            Engine::RunFrame();
            EXPECT_EQ(again->stays, 1) << c.what;
        }
        for (auto o : {ground, first, second}) DestroyImmediate(o);
    }
}

// Receivers whose interface sits at a different place in each type.
template <int N>
struct Padding {
    // The size grows with N (1, 9, 17 bytes and so on), which shifts the CollisionReceiver2D base
    // that follows it to another offset in each type.
    char bytes[N * 8 + 1] = {};
};
template <int N>
class PaddedLog : public Component, public Padding<N>, public CollisionReceiver2D {
public:
    // Stores `this` instead of counting: a call made with another type's offset would arrive with
    // a wrong address.
    void OnCollisionEnter2D(const Collision2D&) override { heard_by.push_back(this); }
    std::vector<const void*> heard_by;
};

// Ball N gets PaddedLog<N>, one type per ball, so the list must hold at least as many balls as the
// sequence has numbers.
template <int... N>
void AddPaddedLogs(std::vector<ObjectHandle>& balls, std::integer_sequence<int, N...>) {
    (balls[N]->AddComponent<PaddedLog<N>>(), ...);
}
template <int... N>
void ExpectEachHeardOnce(std::vector<ObjectHandle>& balls, std::integer_sequence<int, N...>) {
    // ASSERT_TRUE returns from the lambda only, so a missing log on one ball does not stop the
    // checks of the others.
    auto check = [](const auto& log, int n) {
        ASSERT_TRUE(log) << n;
        EXPECT_EQ(log->heard_by, std::vector<const void*>{log.Get()}) << n;
    };
    (check(balls[N]->GetComponent<PaddedLog<N>>(), N), ...);
}

TEST_F(Physics2DTest, Physics2DReceiversOfManyTypesEachGetTheirOwnCalls) {
    Ground("ground");
    constexpr int kTypes = 12;  // more types than the cross-casts kept
    std::vector<ObjectHandle> balls;
    // A spacing of 1.5 keeps balls of radius 0.5 apart; touching neighbours would add enters and
    // break the count of exactly one each.
    for (int i = 0; i < kTypes; ++i) balls.push_back(Ball("ball", {i * 1.5f - 8, 0.6f}));
    AddPaddedLogs(balls, std::make_integer_sequence<int, kTypes>());
    // The drop from 0.6 to 0.5 takes about 0.14 s, so every ball has landed by then.
    Seconds(0.2);
    ExpectEachHeardOnce(balls, std::make_integer_sequence<int, kTypes>());
}

class TriggerStays : public Component, public TriggerReceiver2D {
public:
    void OnTriggerStay2D(Collider2D&) override { ++stays; }
    int stays = 0;
};

// The flag is set on the ball while the receiver sits on the ground: a trigger on either side
// makes the pair's calls trigger calls. Only the kind of call follows the flag at once, not the
// shape.
TEST_F(Physics2DTest, Physics2DTriggerFlagSetByCodeDecidesTheCallsOfATouchingPair) {
    auto ground = Ground("ground");
    auto stays = ground->AddComponent<TriggerStays>();
    auto ball = Ball("ball", {0, 0.5f});
    Seconds(1);
    EXPECT_EQ(stays->stays, 0) << "a collision pair: no trigger calls";
    ball->GetComponent<Collider2D>()->isTrigger = true;  // without MarkChanged: still solid
    Seconds(0.1);
    // 0.1 s is 5 steps of 0.02 s, so the first step after the flag was set already counts.
    EXPECT_EQ(stays->stays, 5) << "each step's stay is a trigger call now";
    EXPECT_NEAR(Y(ball), 0.5f, 0.02f) << "its shape is as built";
}

TEST_F(Physics2DTest, Physics2DTriggerGetsEnterStaysAndExitAndStaticsNothing) {
    auto zone = SceneObject::Create("zone");
    zone->GetTransform().SetPosition({0, 1, 0});
    auto box = zone->AddComponent<BoxCollider2D>();
    box->size = {8, 1};
    box->isTrigger = true;
    auto zone_log = zone->AddComponent<ContactLog>();
    auto ball = Ball("ball", {0, 3});
    ball->AddComponent<ContactLog>();
    auto other = SceneObject::Create("static");  // overlaps the zone: two statics
    // The box spans x from 2 to 4: inside the zone, which reaches from -4 to 4, but clear of the
    // ball falling at x = 0. The zone's single enter thus also shows that the static gave it none.
    other->GetTransform().SetPosition({3, 1, 0});
    other->AddComponent<BoxCollider2D>()->size = {2, 2};
    auto other_log = other->AddComponent<ContactLog>();
    Seconds(2);
    EXPECT_EQ(zone_log->enters, 1);
    EXPECT_GT(zone_log->stays, 0);
    EXPECT_EQ(zone_log->exits, 1);
    EXPECT_LT(Y(ball), -1) << "a trigger does not hold the ball";
    // Within the pair, the side whose collider was created first hears first, for the exit as for
    // the enter. Stays are not in this list.
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"zone:trigger-enter:ball", "ball:trigger-enter:zone",
                                        "zone:trigger-exit:ball", "ball:trigger-exit:zone"}));
    EXPECT_EQ(other_log->enters, 0) << "two statics never touch";
}

TEST_F(Physics2DTest, Physics2DContactsOfOneStepComeInColliderIdOrder) {
    Ground("ground");
    std::vector<ObjectHandle> balls;
    // The names are out of alphabetical order on purpose, so an order by name would not match the
    // expected one.
    for (const char* name : {"c", "a", "b"}) {
        auto b = Ball(name, {static_cast<float>(balls.size()) * 2 - 2, 0.6f});
        b->AddComponent<ContactLog>();
        balls.push_back(b);
    }
    // All three drop the same 0.1 and so land in the same step, which puts their order down to the
    // sorting alone.
    Seconds(0.2);
    ASSERT_EQ(Calls().size(), 3u);
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"c:enter:ground", "a:enter:ground", "b:enter:ground"}))
        << "pairs ordered by (lower, higher) collider id: creation order here";
    Seconds(0.5);
    // Cleared once the balls rest, so that the list then holds nothing but the exits of the one
    // frame below.
    Calls().clear();
    for (auto& b : balls)
        b->GetTransform().SetPosition(b->GetTransform().Position() + Vector3{0, 5, 0});
    Engine::RunFrame();
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"c:exit:ground", "a:exit:ground", "b:exit:ground"}))
        << "exits of one step in the same order";
}

TEST_F(Physics2DTest, Physics2DLayerFilteringFallsThroughAndRefiltersLivePairs) {
    Physics2D::IgnoreLayerCollision(8, 9);
    Physics2D::IgnoreLayerCollision(10, 11);
    auto ground = Ground("ground");
    ground->SetLayer(9);
    auto ball = Ball("ball", {0, 2});
    ball->SetLayer(8);
    auto log = ball->AddComponent<ContactLog>();
    // In 0.8 s the ball falls about 3.2, to y = -1.2. With radius 0.5 it still overlaps the
    // ground, whose top is at 0 and which is 1 thick; a longer fall would leave no overlap for the
    // re-enabled rule to act on.
    Seconds(0.8);
    EXPECT_LT(Y(ball), 0.3f) << "ignored layers fall through";
    EXPECT_EQ(log->enters, 0);
    Physics2D::IgnoreLayerCollision(8, 9, false);
    Seconds(0.04);
    EXPECT_EQ(log->enters, 1) << "re-enabled while overlapping: enter";

    auto ground2 = Ground("ground2", -5);
    auto ball2 = Ball("ball2", {5, -4});
    auto log2 = ball2->AddComponent<ContactLog>();
    Seconds(1);
    ASSERT_EQ(log2->enters, 1);
    // Layers 10 and 11 have ignored each other since the start, so no rule changes here: the new
    // layers alone must make the resting pair be filtered again.
    ball2->SetLayer(10);
    ground2->SetLayer(11);
    Seconds(0.04);
    EXPECT_EQ(log2->exits, 1) << "SetLayer while resting: exit";

    auto ground3 = Ground("ground3", -10);
    auto ball3 = Ball("ball3", {-5, -9});
    auto log3 = ball3->AddComponent<ContactLog>();
    Seconds(1);
    ASSERT_EQ(log3->enters, 1);
    // The third way to part a resting pair: a rule for these two colliders only, with layers and
    // layer rules left as they are.
    Physics2D::IgnoreCollision(*ball3->GetComponent<Collider2D>(),
                               *ground3->GetComponent<Collider2D>());
    EXPECT_TRUE(Physics2D::GetIgnoreCollision(*ball3->GetComponent<Collider2D>(),
                                              *ground3->GetComponent<Collider2D>()));
    Seconds(0.04);
    EXPECT_EQ(log3->exits, 1) << "IgnoreCollision while resting: exit";
}

// Destroys the other side at once from inside its enter call.
class Crusher : public Component, public CollisionReceiver2D {
public:
    // The other object is gone before this call returns, so the rest of the delivery, its own side
    // of the pair included, has to pass over it.
    void OnCollisionEnter2D(const Collision2D& c) override {
        ++enters;
        if (c.gameObject) DestroyImmediate(c.gameObject);
    }
    int enters = 0;
};

TEST_F(Physics2DTest, Physics2DDestroyedOrDisabledTouchersGiveTheOtherSideAnExit) {
    auto ground = Ground("ground");
    auto log = ground->AddComponent<ContactLog>();
    auto ball = Ball("ball", {0, 0.6f});
    Seconds(0.5);
    ASSERT_EQ(log->enters, 1);
    Destroy(ball);
    Seconds(0.04);
    EXPECT_EQ(log->exits, 1) << "exit on the next step";

    auto ball2 = Ball("ball2", {3, 0.6f});
    Seconds(0.5);
    ASSERT_EQ(log->enters, 2);
    // The ball and its body live on, only the shape leaves the world; for the ground this must
    // look the same as a destroyed ball.
    ball2->GetComponent<Collider2D>()->SetEnabled(false);
    Seconds(0.04);
    EXPECT_EQ(log->exits, 2);

    auto crusher = SceneObject::Create("crusher");
    crusher->GetTransform().SetPosition({-30, -0.5f, 0});
    crusher->AddComponent<BoxCollider2D>()->size = {2, 1};
    auto c = crusher->AddComponent<Crusher>();
    // The crusher's top is at y = 0, so the victim drops 0.5 in about 0.32 s and is hit within the
    // half second run below.
    auto victim = Ball("victim", {-30, 1});
    victim->AddComponent<ContactLog>();
    Seconds(0.5);
    EXPECT_EQ(c->enters, 1);
    EXPECT_FALSE(victim) << "destroyed inside the enter call";
    EXPECT_EQ(log->exits, 2) << "nothing more for the ground";
}

TEST_F(Physics2DTest, Physics2DChildColliderJoinsTheBodyAndBothObjectsHearIt) {
    Ground("ground");
    auto ship = SceneObject::Create("ship");
    ship->GetTransform().SetPosition({0, 2, 0});
    ship->AddComponent<Rigidbody2D>();
    auto ship_log = ship->AddComponent<ContactLog>();
    auto hull = SceneObject::Create("hull");
    hull->SetParent(ship);
    // The ship has no collider of its own. The hull hangs 1 below it and its box reaches 0.5
    // further down, so the ship comes to rest at 1 + 0.5 = 1.5.
    hull->GetTransform().SetLocalPosition({0, -1, 0});
    hull->AddComponent<BoxCollider2D>()->size = {1, 1};
    auto hull_log = hull->AddComponent<ContactLog>();
    Seconds(2);
    EXPECT_NEAR(Y(ship), 1.5f, 0.03f) << "the child's box carries the body";
    // One touch, two objects on the same side: the collider's own object and the object holding
    // the body each get one enter.
    EXPECT_EQ(ship_log->enters, 1);
    EXPECT_EQ(hull_log->enters, 1);
    EXPECT_EQ(hull->GetComponent<Collider2D>()->AttachedRigidbody(),
              ship->GetComponent<Rigidbody2D>());
}

// Moves its object under another parent in its first enter call, noting the body it was told of.
class Reparenter : public Component, public CollisionReceiver2D {
public:
    ObjectHandle new_parent;
    Handle<Rigidbody2D> told;
    void OnCollisionEnter2D(const Collision2D& c) override {
        // An empty new_parent means the move is done; the exchange below empties it, so later
        // enters change nothing.
        if (!new_parent) return;
        // Noted before the move, to show the body as the record gave it at the time of the call.
        told = c.otherRigidbody;
        Owner().SetParent(std::exchange(new_parent, {}));
    }
};

// The collider's object is called first and changes the hull's parent in that call. The body's
// object must then get a record of its own that names the new body, not a copy of the first.
TEST_F(Physics2DTest, Physics2DBodysObjectHearsTheBodyAsItIsAfterTheCollidersCall) {
    Ground("ground");
    auto ship = SceneObject::Create("ship");
    ship->GetTransform().SetPosition({0, 2, 0});
    auto ship_body = ship->AddComponent<Rigidbody2D>();
    auto ship_log = ship->AddComponent<ContactLog>();
    auto raft = SceneObject::Create("raft");
    raft->GetTransform().SetPosition({20, 2, 0});
    auto raft_body = raft->AddComponent<Rigidbody2D>();
    // Kinematic, so gravity does not move the raft and it keeps its place while the ship settles.
    raft_body->bodyType = RigidbodyType2D::Kinematic;
    auto hull = SceneObject::Create("hull");
    hull->SetParent(ship);
    hull->GetTransform().SetLocalPosition({0, -1, 0});
    hull->AddComponent<BoxCollider2D>()->size = {1, 1};
    auto mover = hull->AddComponent<Reparenter>();
    mover->new_parent = raft;
    Seconds(2);
    // The ship still hears the enter, though the hull has already left it by the time its turn
    // comes.
    ASSERT_EQ(ship_log->enters, 1);
    EXPECT_EQ(mover->told, ship_body) << "the hull's own call comes first";
    EXPECT_EQ(ship_log->last.otherRigidbody, raft_body)
        << "the ship's call comes after the hull moved to the raft";
    EXPECT_EQ(ship_log->last.otherCollider, hull->GetComponent<Collider2D>());
}

TEST_F(Physics2DTest, Physics2DStaticMovedOrScaledByCodeIsPushedBeforeTheStep) {
    auto ground = Ground("ground");
    auto ball = Ball("ball", {0, 1});
    Seconds(1);
    ASSERT_NEAR(Y(ball), 0.5f, 0.02f);
    // The ground is 1 thick, so its top is now at -2 and the ball should come to rest at -2 + 0.5
    // = -1.5.
    ground->GetTransform().SetPosition({0, -2.5f, 0});
    Seconds(1.5);
    EXPECT_NEAR(Y(ball), -1.5f, 0.03f);
    ground->GetTransform().SetLocalScale({1, 3, 1});  // top face now at -2 + 1.5 = -1
    Seconds(1.5);
    // The taller ground swallows the resting ball, which spanned -2 to -1, so it has to be pushed
    // out to -1 + 0.5 = -0.5; the tolerance is wider for that reason.
    EXPECT_NEAR(Y(ball), -0.5f, 0.05f);
}

TEST_F(Physics2DTest, Physics2DManualSimulationStepsOnlyWhenAsked) {
    Physics2D::SetAutoSimulation(false);
    auto ball = Ball("ball", {0, 3});
    Seconds(1);
    // Frames and fixed steps still run during that second, but the world is not stepped, so the
    // height is exactly what was set.
    EXPECT_FLOAT_EQ(Y(ball), 3);
    Physics2D::Simulate(0.5f);
    EXPECT_LT(Y(ball), 3);
}

}  // namespace
}  // namespace physics2dtest

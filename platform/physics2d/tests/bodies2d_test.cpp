// 2D bodies: drag, force modes, freezes, kinematic bodies, hinges, a concave outline holding a
// ball, joints on inactive objects, and bad input refused or clamped.
#include <engine/log.h>
#include <engine/mathf.h>

#include "physics2d_testing.h"

namespace physics2dtest {
namespace {

using namespace engine;

// Advances the 2D world frame by frame and checks where bodies end up, how fast they move and
// whether they sleep. Each test builds its objects, sets inputs on components or transforms, runs
// frames and only then reads the results, because forces, placements and outlines given by code
// are taken up by the following step. FloatingBody gives a weightless circle of mass 2, so that a
// change of velocity comes from the force or drag under test alone. Plate gives a 2 by 0.2 box
// under gravity, which a hinge has to hold.
ObjectHandle FloatingBody(const std::string& name) {
    auto o = SceneObject::Create(name);
    auto rb = o->AddComponent<Rigidbody2D>();
    rb->gravityScale = 0;
    rb->mass = 2;
    o->AddComponent<CircleCollider2D>();
    return o;
}

// Each step divides the speed by 1 + drag * dt, here 1.01, so 50 steps leave 10 / 1.01^50, about
// 6.08. The sum relies on one 0.02 s step per frame.
TEST_F(Physics2DTest, Physics2DDragFollowsTheAdapterFormula) {
    auto o = FloatingBody("drifter");
    auto rb = o->GetComponent<Rigidbody2D>();
    rb->drag = 0.5f;
    rb->SetVelocity({10, 0});
    Engine::RunFrames(50);
    float expected = 10 * std::pow(1 / (1 + 0.5f * 0.02f), 50.0f);
    EXPECT_NEAR(rb->Velocity().x, expected, 1e-3f);
}

// Only Force and Impulse divide by the mass, and only Force and Acceleration scale with the step:
// the four cases give 0.1, 0.2, 5 and 10.
TEST_F(Physics2DTest, Physics2DEachForceModeChangesVelocityAsDocumented) {
    struct Case {
        ForceMode2D mode;
        float expected_vx;  // after one 0.02 s step, mass 2, vector (10, 0)
    } cases[] = {
        {ForceMode2D::Force, 10.0f / 2 * 0.02f},
        {ForceMode2D::Acceleration, 10.0f * 0.02f},
        {ForceMode2D::Impulse, 10.0f / 2},
        {ForceMode2D::VelocityChange, 10.0f},
    };
    for (const auto& c : cases) {
        auto o = FloatingBody("pushed");
        auto rb = o->GetComponent<Rigidbody2D>();
        Engine::RunFrame();
        rb->AddForce({10, 0}, c.mode);
        Engine::RunFrame();
        EXPECT_NEAR(rb->Velocity().x, c.expected_vx, 1e-4f) << static_cast<int>(c.mode);
        // A second frame without a new push: a force kept for another step would double 0.1 to
        // 0.2, or 0.2 to 0.4.
        Engine::RunFrame();
        if (c.mode == ForceMode2D::Force || c.mode == ForceMode2D::Acceleration) {
            EXPECT_NEAR(rb->Velocity().x, c.expected_vx, 1e-4f) << "applied for one step only";
        }
        // No body is given a position, so one left behind would overlap the next and the contact
        // would disturb its velocity.
        DestroyImmediate(o);
    }
}

TEST_F(Physics2DTest, Physics2DSettledBodiesFallAsleepAndWakeWhenMoved) {
    Ground("ground");
    // Tilted boxes settle with tiny velocities, which must not keep restarting the sleep timer.
    std::vector<ObjectHandle> boxes;
    // Centres 2 apart keep the 1.2 wide boxes from touching at any tilt, so each settles, sleeps
    // and wakes on its own.
    for (int i = 0; i < 5; ++i) {
        auto o = SceneObject::Create("box");
        o->GetTransform().SetPosition({i * 2.0f - 4, 1.0f + i * 0.3f, 0});
        o->GetTransform().SetRotation(Quaternion::Euler(0, 0, 10.0f * i));
        o->AddComponent<Rigidbody2D>();
        o->AddComponent<BoxCollider2D>()->size = {1.2f, 0.2f};
        boxes.push_back(o);
    }
    // Tilted about x as well: the write-back keeps the x and y angles.
    boxes[4]->GetTransform().SetRotation(Quaternion::Euler(30, 0, 40));
    Engine::RunFrames(300);
    for (auto& b : boxes) EXPECT_FALSE(b->GetComponent<Rigidbody2D>()->IsAwake()) << "settled";
    EXPECT_NEAR(boxes[4]->GetTransform().EulerAngles().x, 30, 1e-3f);

    // Asleep, a body's transform is left alone.
    uint64_t stamp = boxes[1]->GetTransform().ChangeStamp();
    Vector3 rest = boxes[1]->GetTransform().Position();
    Engine::RunFrames(3);
    // Compared exactly, stamp and position both: the write-back must skip a sleeping body, not put
    // back nearly the same pose.
    EXPECT_EQ(boxes[1]->GetTransform().ChangeStamp(), stamp);
    EXPECT_EQ(boxes[1]->GetTransform().Position(), rest);

    // Moved or turned by code while asleep: woken, and the step starts from the new pose.
    boxes[0]->GetTransform().SetPosition({-4, 3, 0});
    float turned = boxes[0]->GetTransform().EulerAngles().z + 45;
    boxes[0]->GetTransform().SetRotation(Quaternion::Euler(0, 0, turned));
    boxes[2]->GetTransform().SetRotation(
        Quaternion::Euler(0, 0, boxes[2]->GetTransform().EulerAngles().z + 5));
    Engine::RunFrame();
    EXPECT_TRUE(boxes[0]->GetComponent<Rigidbody2D>()->IsAwake()) << "moved by code";
    EXPECT_TRUE(boxes[2]->GetComponent<Rigidbody2D>()->IsAwake()) << "turned by code";
    EXPECT_FALSE(boxes[1]->GetComponent<Rigidbody2D>()->IsAwake());
    // One step of falling moves the box by only about 9.81 * 0.02^2 = 0.004, so 3 still holds
    // within the tolerance.
    EXPECT_NEAR(boxes[0]->GetTransform().Position().y, 3, 0.05f);
    // The target angle may lie past a full turn; DeltaAngle takes the shortest difference, so 405
    // and 45 count as equal.
    EXPECT_NEAR(Mathf::DeltaAngle(boxes[0]->GetTransform().EulerAngles().z, turned), 0, 0.5f);
    Engine::RunFrames(300);
    EXPECT_LT(boxes[0]->GetTransform().Position().y, 1) << "fell back down";
    EXPECT_FALSE(boxes[0]->GetComponent<Rigidbody2D>()->IsAwake());
}

// The balls are children of the carrier's transform but have bodies of their own. When the carrier
// falls, their transforms are dragged along while their bodies stay, so even a sleeping body needs
// its pose written back.
TEST_F(Physics2DTest, Physics2DSleepingBodyBelowAMovingBodyKeepsItsPlace) {
    Ground("ground");
    // A body below the carrier that joins the world before it: the step's write-back passes it
    // (and reads the carrier's placement) before it writes the carrier.
    auto early = Ball("early", {-2, 0.5f});
    auto carrier = SceneObject::Create("carrier");  // a body without shapes, held at first
    carrier->GetTransform().SetPosition({0, 5, 0});
    carrier->AddComponent<Rigidbody2D>()->bodyType = RigidbodyType2D::Kinematic;
    auto sleeper = Ball("sleeper", {0, 0.5f});
    for (auto o : {early, sleeper}) o->SetParent(carrier);
    Engine::RunFrames(100);
    ASSERT_FALSE(sleeper->GetComponent<Rigidbody2D>()->IsAwake());
    const Vector3 rest = sleeper->GetTransform().Position();

    carrier->GetComponent<Rigidbody2D>()->bodyType = RigidbodyType2D::Dynamic;
    Engine::RunFrames(20);
    // 20 steps of free fall cover about 0.8, which takes the carrier from 5 to about 4.2.
    EXPECT_LT(Y(carrier), 4.5f) << "the carrier falls";
    EXPECT_FALSE(sleeper->GetComponent<Rigidbody2D>()->IsAwake());
    EXPECT_NEAR(sleeper->GetTransform().Position().y, rest.y, 1e-4f)
        << "its own body's pose is written back each step the parent moves";
}

TEST_F(Physics2DTest, Physics2DFreezesAndKinematicBodies) {
    Ground("ground");
    auto o = Ball("frozen", {0, 2});
    auto rb = o->GetComponent<Rigidbody2D>();
    rb->freezePositionY = true;
    rb->SetVelocity({1, 0});
    Seconds(1);
    EXPECT_FLOAT_EQ(Y(o), 2);
    EXPECT_NEAR(o->GetTransform().Position().x, 1, 0.02f);

    auto k = Ball("kinematic", {5, 2});
    k->GetComponent<Rigidbody2D>()->bodyType = RigidbodyType2D::Kinematic;
    k->GetComponent<Rigidbody2D>()->SetVelocity({0, -1});
    Seconds(1);
    EXPECT_NEAR(Y(k), 1, 0.02f) << "moves by its velocity, no gravity";
    // One step at speed -1 follows the move, so the body ends at 7 - 0.02 = 6.98; a step from the
    // old pose would end near 1.
    k->GetTransform().SetPosition({5, 7, 0});
    Seconds(0.02);
    EXPECT_NEAR(Y(k), 6.98f, 0.01f) << "moved by code, then by its velocity";
}

ObjectHandle Plate(const std::string& name, Vector2 at) {
    auto o = SceneObject::Create(name);
    o->GetTransform().SetPosition({at.x, at.y, 0});
    o->AddComponent<Rigidbody2D>();
    o->AddComponent<BoxCollider2D>()->size = {2, 0.2f};
    return o;
}

TEST_F(Physics2DTest, Physics2DHingedPlateSwingsUnpinnedFallsAndInactiveJointLetsGo) {
    auto hinged = Plate("hinged", {0, 5});
    auto hinge = hinged->AddComponent<HingeJoint2D>();
    // The anchor is in the plate's own space: half of the width 2 to the left, at (-1, 5) in the
    // world. With no connectedBody set, the other side is the world.
    hinge->anchor = {-1, 0};  // left end, pinned to the world
    auto loose = Plate("loose", {10, 5});
    Seconds(1);
    Vector3 left = hinged->GetTransform().TransformPoint({-1, 0, 0});
    EXPECT_NEAR(left.x, -1, 0.05f);
    EXPECT_NEAR(left.y, 5, 0.05f) << "the pinned end stays";
    EXPECT_LT(Y(hinged), 4.5f) << "the plate swings down about its pin";
    EXPECT_LT(Y(loose), 0.5f) << "an unpinned plate falls";

    auto second = Plate("second", {20, 5});
    auto joint_holder = SceneObject::Create("holder");
    joint_holder->SetParent(second);
    auto j = second->AddComponent<HingeJoint2D>();
    // Pinned at its centre, the plate has no lever for gravity to turn it, so it should neither
    // swing nor drop.
    j->anchor = {0, 0};
    Seconds(0.5);
    EXPECT_NEAR(Y(second), 5, 0.05f) << "held at its centre";
    j->SetEnabled(false);
    Seconds(0.5);
    // Half a second of free fall covers about 1.3, from 5 to about 3.7.
    EXPECT_LT(Y(second), 4) << "a disabled joint lets go";
}

TEST_F(Physics2DTest, Physics2DJointOnAnInactiveObjectDoesNotAct) {
    auto root = SceneObject::Create("root");
    auto plate = Plate("plate", {0, 5});
    plate->SetParent(root);
    plate->AddComponent<HingeJoint2D>();
    Seconds(0.5);
    EXPECT_NEAR(Y(plate), 5, 0.05f);
    auto other = Plate("other", {5, 5});
    auto j = other->AddComponent<HingeJoint2D>();
    j->connectedBody = plate->GetComponent<Rigidbody2D>();
    // The plate goes inactive through its parent, while the joint stays enabled on an active
    // object. No frame has run since the joint was added, so its first step already meets an
    // inactive partner.
    root->SetActive(false);
    Seconds(0.5);
    EXPECT_LT(Y(other), 4.5f) << "its partner is inactive: the joint stops acting";
}

TEST_F(Physics2DTest, Physics2DConcaveOutlineHoldsABall) {
    auto cup = SceneObject::Create("cup");
    auto poly = cup->AddComponent<PolygonCollider2D>();
    // A U: walls 0.5 thick, inner floor at y = 0.5, opening between x = -1 and 1.
    poly->points = {{-1.5f, 0}, {1.5f, 0},  {1.5f, 3}, {1, 3},
                    {1, 0.5f},  {-1, 0.5f}, {-1, 3},   {-1.5f, 3}};
    poly->MarkChanged();
    auto ball = Ball("ball", {0, 2.5f}, 0.4f);
    // The sideways speed drives the ball against the walls, so they are tested as well as the
    // floor.
    ball->GetComponent<Rigidbody2D>()->SetVelocity({3, 0});
    Seconds(3);
    EXPECT_GT(poly->ShapeCount(), 1u) << "split into convex pieces";
    // The floor at 0.5 plus the radius 0.4 gives 0.9. Pieces that filled the hollow of the U would
    // keep the ball from resting there.
    EXPECT_NEAR(Y(ball), 0.9f, 0.03f);
    EXPECT_LT(std::fabs(ball->GetTransform().Position().x), 1);
}

TEST_F(Physics2DTest, Physics2DBadInputIsRefusedClampedOrLeftEmpty) {
    LogCapture log;
    auto o = FloatingBody("target");
    auto rb = o->GetComponent<Rigidbody2D>();
    rb->SetVelocity({NAN, 0});
    rb->AddForce({INFINITY, 0});
    Engine::RunFrame();
    // Refused, not clamped: the NaN velocity and the infinite force both leave the body at rest.
    EXPECT_EQ(rb->Velocity().x, 0);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "not finite"));

    auto flat = SceneObject::Create("flat");
    flat->AddComponent<BoxCollider2D>()->size = {0, 1};
    Engine::RunFrame();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "must be above 0"));
    // A width of 0 is warned about and clamped, so the box still yields a shape, unlike the
    // outlines below that must yield none.
    EXPECT_EQ(flat->GetComponent<Collider2D>()->ShapeCount(), 1u);

    // `made` tells whether an outline must give at least one shape. Repeated and collinear points
    // are dropped first: the six points of the fourth case reduce to the triangle (0, 0), (1, 0),
    // (1, 1). In the fifth, the edge from (0, 0) to (1, 1) crosses the one from (1, 0) to (0, 1).
    struct Case {
        const char* what;
        std::vector<Vector2> points;
        bool made;
    } cases[] = {
        {"two points", {{0, 0}, {1, 0}}, false},
        {"all on a line", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, false},
        {"repeated start point", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, true},
        {"repeats and a collinear point",
         {{0, 0}, {0, 0}, {0.5f, 0}, {1, 0}, {1, 1}, {1, 1}},
         true},
        {"crossing itself", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, false},
        {"too many points", std::vector<Vector2>(4097, Vector2{0, 0}), false},
    };
    for (const auto& c : cases) {
        auto p = SceneObject::Create(c.what);
        p->AddComponent<PolygonCollider2D>()->points = c.points;
        Engine::RunFrame();
        EXPECT_EQ(p->GetComponent<Collider2D>()->ShapeCount() > 0, c.made) << c.what;
    }
}

}  // namespace
}  // namespace physics2dtest

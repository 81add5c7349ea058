// Bodies whose objects sit below other bodies' objects: after every step each body's world pose
// is the library's, whatever order the bodies joined the world in, and sleeping bodies stay
// asleep.
#include <box2d/box2d.h>

#include <algorithm>
#include <functional>
#include <utility>

#include <engine/mathf.h>

#include "physics2d/testing/world_mirror.h"
#include "physics2d_testing.h"

namespace physics2dtest {
namespace {

using namespace engine;

struct Nested {
    std::vector<ObjectHandle> bodies;    // every body's object
    std::vector<ObjectHandle> sleepers;  // asleep in the library through every checked frame
};

class Physics2DNestedBodies;

struct NestedCase {
    const char* name;
    // Builds the scene (bodies join the world in the order they are made) and runs it up to
    // where the checks begin.
    std::function<Nested(Physics2DNestedBodies&)> build;
    // Runs before checked frame `frame`: changes made by code between steps.
    std::function<void(int frame, Nested&)> between = nullptr;
};

class Physics2DNestedBodies : public Physics2DTest,
                              public ::testing::WithParamInterface<NestedCase> {
public:
    using Physics2DTest::Ball;
    // A falling, spinning ball.
    ObjectHandle Spinning(const std::string& name, Vector2 at, float degrees_per_second) {
        auto o = Ball(name, at);
        o->GetComponent<Rigidbody2D>()->SetAngularVelocity(degrees_per_second);
        return o;
    }
    // A ball on a ground of its own, where it settles.
    ObjectHandle Resting(const std::string& name, float x) {
        Ground("ground");
        return Ball(name, {x, 0.5f});
    }
    // A child held without gravity, made before its parent, a ball on the ground: run until both
    // sleep, then the child is let fall.
    std::pair<ObjectHandle, ObjectHandle> HeldOverSleepingParent(Vector2 child_at) {
        auto child = Ball("child", child_at);
        child->GetComponent<Rigidbody2D>()->gravityScale = 0;
        auto parent = Resting("parent", 0);
        child->SetParent(parent);
        Engine::RunFrames(100);
        child->GetComponent<Rigidbody2D>()->gravityScale = 1;
        return {child, parent};
    }
    static void Settle() { Engine::RunFrames(100); }
};

// Below `parent`, keeping its world pose.
ObjectHandle Under(ObjectHandle child, ObjectHandle parent) {
    child->SetParent(parent);
    return child;
}

Rigidbody2D& BodyOf(const ObjectHandle& o) {
    return *o->GetComponent<Rigidbody2D>();
}

const NestedCase kCases[] = {
    {"ChildJoinsAfterItsParent",
     [](Physics2DNestedBodies& t) {
         auto parent = t.Spinning("parent", {0, 6}, 90);
         auto child = Under(t.Spinning("child", {3, 6}, -60), parent);
         return Nested{{parent, child}, {}};
     }},
    {"ChildJoinsBeforeItsParent",
     [](Physics2DNestedBodies& t) {
         auto child = t.Spinning("child", {3, 6}, -60);
         auto parent = t.Spinning("parent", {0, 6}, 90);
         Under(child, parent);
         return Nested{{parent, child}, {}};
     }},
    // Three deep, with a bodiless object between the grandchild and its parent body.
    {"GrandchildJoinsFirst",
     [](Physics2DNestedBodies& t) {
         auto grandchild = t.Spinning("grandchild", {6, 6}, 45);
         auto child = t.Spinning("child", {3, 6}, -60);
         auto parent = t.Spinning("parent", {0, 6}, 90);
         auto holder = SceneObject::Create("holder");
         holder->GetTransform().SetPosition({4, 7, 0});
         Under(holder, child);
         Under(grandchild, holder);
         Under(child, parent);
         return Nested{{parent, child, grandchild}, {}};
     }},
    // Both join as roots; the one that joined first is put below the other between steps.
    {"ReparentedBetweenSteps",
     [](Physics2DNestedBodies& t) {
         auto first = t.Spinning("first", {3, 6}, -60);
         auto second = t.Spinning("second", {0, 6}, 90);
         return Nested{{second, first}, {}};
     },
     [](int frame, Nested& n) {
         if (frame == 5) Under(n.bodies[1], n.bodies[0]);
     }},
    // A child falls beside its sleeping parent; the parent is left alone.
    {"ParentAsleepChildMoving",
     [](Physics2DNestedBodies& t) {
         auto [child, parent] = t.HeldOverSleepingParent({4, 6});
         BodyOf(child).SetVelocity({1, 0});
         BodyOf(child).SetAngularVelocity(-60);
         return Nested{{parent, child}, {parent}};
     }},
    // A child lands on its sleeping parent, which wakes during that step.
    {"ChildLandsOnItsSleepingParent",
     [](Physics2DNestedBodies& t) {
         auto [child, parent] = t.HeldOverSleepingParent({0.3f, 2.5f});
         BodyOf(child).SetVelocity({0, -0.1f});
         return Nested{{parent, child}, {}};
     }},
    // A kinematic parent drifts and turns above its sleeping child.
    {"ParentMovingChildAsleep",
     [](Physics2DNestedBodies& t) {
         auto child = t.Resting("child", 4);
         auto parent = t.Ball("parent", {0, 3});
         BodyOf(parent).bodyType = RigidbodyType2D::Kinematic;
         Under(child, parent);
         t.Settle();
         BodyOf(parent).SetVelocity({1, 0.5f});
         BodyOf(parent).SetAngularVelocity(30);
         return Nested{{parent, child}, {child}};
     }},
};

TEST_P(Physics2DNestedBodies, EveryBodyEndsEachStepAtItsLibraryPose) {
    Nested n = GetParam().build(*this);
    for (auto& s : n.sleepers) ASSERT_FALSE(BodyOf(s).IsAwake()) << s->Name() << " settled";
    for (int frame = 0; frame < 40; ++frame) {
        if (GetParam().between) GetParam().between(frame, n);
        Engine::RunFrame();
        for (auto& o : n.bodies) {
            const b2Body* b = engine::testing::LibraryBody2D(BodyOf(o));
            ASSERT_NE(b, nullptr);
            const Vector3 p = o->GetTransform().Position();
            const float degrees = b->GetAngle() * Mathf::Rad2Deg;
            EXPECT_NEAR(p.x, b->GetPosition().x, 1e-4f) << o->Name() << ", frame " << frame;
            EXPECT_NEAR(p.y, b->GetPosition().y, 1e-4f) << o->Name() << ", frame " << frame;
            EXPECT_NEAR(Mathf::DeltaAngle(o->GetTransform().EulerAngles().z, degrees), 0, 1e-2f)
                << o->Name() << ", frame " << frame;
        }
        for (auto& s : n.sleepers) EXPECT_FALSE(BodyOf(s).IsAwake()) << s->Name() << ", " << frame;
        if (HasFailure()) return;
    }
    // Everything moved: the checks above saw the parents carry their children.
    for (auto& o : n.bodies) {
        if (std::find(n.sleepers.begin(), n.sleepers.end(), o) != n.sleepers.end()) continue;
        EXPECT_GT(BodyOf(o).Velocity().Magnitude(), 0.1f) << o->Name();
    }
}

INSTANTIATE_TEST_SUITE_P(JoinOrders, Physics2DNestedBodies, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace physics2dtest

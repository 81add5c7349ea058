// Edits made by code to a world that has been quiet for a while (bodies asleep, nothing moved,
// queries answered) reach the next query or step; and removals in any order leave the rest of the
// world whole.
#include <algorithm>
#include <functional>

#include <engine/log.h>

#include "physics2d_testing.h"

namespace physics2dtest {
namespace {

using namespace engine;

// A ball asleep on a ground and a static probe box at (5, 0.5), after a quiet second of steps
// and queries; layer 8 does not collide with the ground's.
// The object whose collider holds the point, none when there is none; the point ray and a
// small circle around the point must find the same first collider, also into lists a caller
// reuses (here holding stale entries), and the ray's hit the collider's body.
ObjectHandle At(Vector2 point, int32_t mask = kDefaultRaycastLayers2D) {
    auto c = Physics2D::OverlapPoint(point, mask);
    // A zero direction turns the ray into a test of the point itself, so its first hit can be held
    // against the overlap result.
    auto hits = Physics2D::RaycastAll(point, {0, 0}, INFINITY, mask);
    auto near = Physics2D::OverlapCircleAll(point, 0.01f, mask);
    EXPECT_EQ(hits.empty() ? Handle<Collider2D>{} : hits.front().collider, c) << "point ray";
    EXPECT_EQ(near.empty() ? Handle<Collider2D>{} : near.front(), c) << "circle";
    // Both sides need an entry here: an empty handle or an empty list has nothing to read.
    if (c && !hits.empty()) {
        EXPECT_EQ(hits.front().rigidbody, c->AttachedRigidbody());
    }
    // The three default entries must be replaced, not added to: one hit has to leave a list of
    // size 1, a miss a list of size 0.
    std::vector<RaycastHit2D> reused_hits(3);
    std::vector<Handle<Collider2D>> reused_near(3);
    EXPECT_EQ(Physics2D::RaycastAll(point, {0, 0}, reused_hits, INFINITY, mask), hits.size());
    EXPECT_EQ(Physics2D::OverlapCircleAll(point, 0.01f, reused_near, mask), near.size());
    EXPECT_EQ(reused_hits.size(), hits.size());
    // A size mismatch above does not stop the function, so the loop goes only as far as the
    // shorter list.
    for (size_t i = 0; i < std::min(hits.size(), reused_hits.size()); ++i) {
        EXPECT_EQ(reused_hits[i].collider, hits[i].collider);
        EXPECT_EQ(reused_hits[i].rigidbody, hits[i].rigidbody);
    }
    EXPECT_EQ(reused_near, near);
    // The empty handle on a miss lets callers compare the result with an object or test it as
    // false.
    return c ? c->OwnerHandle() : ObjectHandle{};
}

struct QuietScene {
    ObjectHandle ground, ball, probe;
};

TEST_F(Physics2DTest, Physics2DEditsAfterAQuietPeriodReachTheNextQueryOrStep) {
    struct Case {
        const char* what;
        // The edit runs right after a query, and the check follows with no step between, so a
        // check that opens with a query needs the edit to show without a step.
        std::function<void(QuietScene&)> edit;
        std::function<void(QuietScene&)> check;
    } cases[] = {
        {"collider resized and marked changed",
         [](QuietScene& s) {
             auto box = s.probe->GetComponent<BoxCollider2D>();
             // Width 4 around x = 5 covers 3 to 7, which takes in the checked 6.5.
             box->size = {4, 1};
             box->MarkChanged();
         },
         [](QuietScene& s) {
             EXPECT_EQ(At({6.5f, 0.5f}), s.probe);
         }},
        {"static moved by code",
         [](QuietScene& s) {
             s.probe->GetTransform().SetPosition({8, 0.5f, 0});
         },
         [](QuietScene& s) {
             EXPECT_EQ(At({8, 0.5f}), s.probe);
             // The old place must be empty too; a copy of the collider left behind would be found
             // here.
             EXPECT_FALSE(At({5, 0.5f}));
         }},
        {"body's object rescaled",
         [](QuietScene& s) {
             s.ball->GetTransform().SetLocalScale({2, 2, 1});
         },
         [](QuietScene& s) {
             Vector3 at = s.ball->GetTransform().Position();
             // Scale 2 makes the radius 1, so a point 0.8 above the centre is inside the new
             // circle but outside the old one of 0.5.
             EXPECT_EQ(At({at.x, at.y + 0.8f}), s.ball);
         }},
        {"body no longer simulated",
         [](QuietScene& s) { s.ball->GetComponent<Rigidbody2D>()->simulated = false; },
         [](QuietScene& s) {
             Vector3 at = s.ball->GetTransform().Position();
             EXPECT_FALSE(At({at.x, at.y}));
             // Off and on again with no step between: the query alone must see both changes.
             s.ball->GetComponent<Rigidbody2D>()->simulated = true;
             EXPECT_EQ(At({at.x, at.y}), s.ball);
             // Off through a step (the library body is switched off), then on by code.
             s.ball->GetComponent<Rigidbody2D>()->simulated = false;
             Engine::RunFrame();
             EXPECT_FALSE(At({at.x, at.y}));
             s.ball->GetComponent<Rigidbody2D>()->simulated = true;
             EXPECT_EQ(At({at.x, at.y}), s.ball);
         }},
        {"layer set on a layer the ground ignores",
         [](QuietScene& s) {
             // The case loop has made layers 0 and 8 ignore each other, so this change takes away
             // the ball's support.
             s.ball->SetLayer(8);
             s.ball->GetComponent<Rigidbody2D>()->SetVelocity({0, -0.1f});  // wakes it
         },
         [](QuietScene& s) {
             Engine::RunFrames(50);
             // The ground reaches from -1 to 0, so a centre below -1 has passed right through it.
             // The 50 frames are one second of falling.
             EXPECT_LT(Y(s.ball), -1) << "falls through";
         }},
        {"probe put under the body",
         [](QuietScene& s) {
             s.probe->SetParent(s.ball);
             s.probe->GetTransform().SetLocalPosition({0, 3, 0});
         },
         [](QuietScene& s) {
             auto probe = s.probe->GetComponent<Collider2D>();
             // Read before any step: the new parent's body must own the collider as soon as the
             // object is put under it.
             EXPECT_EQ(probe->AttachedRigidbody(), s.ball->GetComponent<Rigidbody2D>());
             s.ball->GetTransform().SetPosition({-3, 0.5f, 0});
             Engine::RunFrame();
             // The ball's 0.5 plus the local 3 gives 3.5.
             EXPECT_TRUE(At({-3, 3.5f})) << "carried by the body";
             s.ball->GetComponent<Rigidbody2D>()->SetEnabled(false);
             EXPECT_FALSE(probe->AttachedRigidbody()) << "its body switched off";
             s.ball->GetComponent<Rigidbody2D>()->SetEnabled(true);
             EXPECT_EQ(probe->AttachedRigidbody(), s.ball->GetComponent<Rigidbody2D>());
         }},
        {"collider switched off, then on",
         [](QuietScene& s) { s.probe->GetComponent<BoxCollider2D>()->SetEnabled(false); },
         [](QuietScene& s) {
             EXPECT_FALSE(At({5, 0.5f}));
             s.probe->GetComponent<BoxCollider2D>()->SetEnabled(true);
             EXPECT_EQ(At({5, 0.5f}), s.probe);
         }},
        {"object switched off", [](QuietScene& s) { s.probe->SetActive(false); },
         [](QuietScene& s) {
             EXPECT_FALSE(At({5, 0.5f}));
             s.probe->SetActive(true);
             EXPECT_EQ(At({5, 0.5f}), s.probe);
         }},
        {"collider added and another destroyed",
         [](QuietScene& s) {
             s.probe->AddComponent<CircleCollider2D>()->offset = {0, 3};
             // Only the box component is destroyed. The object stays, and its new circle, offset
             // by 3, is found at 0.5 + 3 = 3.5.
             DestroyImmediate(ComponentHandle(s.probe->GetComponent<BoxCollider2D>()));
         },
         [](QuietScene& s) {
             EXPECT_FALSE(At({5, 0.5f}));
             EXPECT_EQ(At({5, 3.5f}), s.probe);
         }},
        {"layer set outside the query's mask", [](QuietScene& s) { s.probe->SetLayer(2); },
         [](QuietScene& s) {
             EXPECT_FALSE(At({5, 0.5f}));
             // The explicit mask shows that the collider is still in the world and that only the
             // default mask passes it over.
             EXPECT_EQ(At({5, 0.5f}, 1 << 2), s.probe);
         }},
        {"trigger set while queries skip triggers",
         [](QuietScene& s) {
             s.probe->GetComponent<BoxCollider2D>()->isTrigger = true;
             Physics2D::SetQueriesHitTriggers(false);
         },
         [](QuietScene& s) {
             EXPECT_FALSE(At({5, 0.5f}));
             // Turning this back on shows that the trigger is still there, and leaves the setting
             // on for the cases that follow in the same engine.
             Physics2D::SetQueriesHitTriggers(true);
             EXPECT_EQ(At({5, 0.5f}), s.probe);
         }},
        {"static put under a parent that is then moved",
         [](QuietScene& s) {
             auto parent = SceneObject::Create("parent");
             s.probe->SetParent(parent);
             // The moved object has no collider of its own, so the change must reach the child's:
             // its height goes from 0.5 to 3.5.
             parent->GetTransform().SetPosition({0, 3, 0});
         },
         [](QuietScene& s) {
             EXPECT_EQ(At({5, 3.5f}), s.probe);
             EXPECT_FALSE(At({5, 0.5f}));
         }},
        {"pair with the ground ignored",
         [](QuietScene& s) {
             Physics2D::IgnoreCollision(*s.ball->GetComponent<Collider2D>(),
                                        *s.ground->GetComponent<Collider2D>());
             // The ball is asleep and resting; the small push wakes it so that it can start to
             // fall.
             s.ball->GetComponent<Rigidbody2D>()->SetVelocity({0, -0.1f});
         },
         [](QuietScene& s) {
             EXPECT_EQ(At({0, 0.5f}), s.ball) << "queries take no pair rules";
             EXPECT_EQ(At({0, -0.5f}), s.ground);
             Engine::RunFrames(50);
             EXPECT_LT(Y(s.ball), -1) << "falls through";
         }},
    };
    // All cases share one engine, so each builds its own scene and takes it down again at the end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Physics2D::IgnoreLayerCollision(0, 8, true);
        QuietScene s{Ground("ground"), Ball("ball", {0, 0.5f}), SceneObject::Create("probe")};
        s.probe->GetTransform().SetPosition({5, 0.5f, 0});
        s.probe->AddComponent<BoxCollider2D>();
        Seconds(1);
        // The edits are meant for a sleeping body, so the case stops here if one second was not
        // enough to settle.
        ASSERT_FALSE(s.ball->GetComponent<Rigidbody2D>()->IsAwake());
        // Queries and steps alternate so that neither has earlier changes left to take in when the
        // edit comes.
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(At({5, 0.5f}), s.probe);
            Engine::RunFrame();
        }
        ASSERT_EQ(At({5, 0.5f}), s.probe) << "a query after the last step";
        c.edit(s);
        c.check(s);
        DestroyImmediate(s.ground);
        DestroyImmediate(s.ball);
        // One case puts the probe under the ball, where it goes away with its parent, so the
        // handle is tested first.
        if (s.probe) DestroyImmediate(s.probe);
        Physics2D::IgnoreLayerCollision(0, 8, false);
    }
}

TEST_F(Physics2DTest, Physics2DRemovalsInAnyOrderLeaveTheRestWhole) {
    LogCapture log;
    // Twelve pads with a ball on each; ball 4 has a child with an empty outline and hangs on a
    // hinge to the world.
    std::vector<ObjectHandle> pads, balls;
    for (int i = 0; i < 12; ++i) {
        auto pad = SceneObject::Create("pad");
        // Pads are 2 wide and 3 apart, pad 1 covering x from 2 to 4, so a ball that loses its pad
        // has no neighbour to land on.
        pad->GetTransform().SetPosition({i * 3.0f, -0.5f, 0});
        pad->AddComponent<BoxCollider2D>()->size = {2, 1};
        pads.push_back(pad);
        balls.push_back(Ball("ball", {i * 3.0f, 0.5f}));
    }
    auto empty = SceneObject::Create("empty");
    empty->SetParent(balls[4]);
    // Two points enclose no area, so this collider has no shapes, yet it still takes part in the
    // removals below.
    empty->AddComponent<PolygonCollider2D>()->points = {{0, 0}, {1, 0}};
    auto hinge = balls[4]->AddComponent<HingeJoint2D>();
    Engine::RunFrames(5);
    ASSERT_EQ(empty->GetComponent<Collider2D>()->ShapeCount(), 0u);

    // The first removals come from the middle, near the end and the start of the creation order.
    DestroyImmediate(balls[7]);
    DestroyImmediate(pads[11]);
    DestroyImmediate(balls[0]);
    auto body4 = balls[4]->GetComponent<Rigidbody2D>();
    body4->SetEnabled(false);  // its fixtures and joint go with its library body
    // These two go while ball 4 is out of the world, so its body comes back to a changed set of
    // objects.
    DestroyImmediate(pads[5]);
    DestroyImmediate(balls[3]);
    body4->SetEnabled(true);
    auto late = Ball("late", {33, 3});  // over the destroyed pad 11
    // The late ball is stepped before it is destroyed below, so it has been part of the world.
    Engine::RunFrames(2);
    DestroyImmediate(pads[2]);
    // From here only the hinge can hold ball 4 up.
    DestroyImmediate(pads[4]);
    DestroyImmediate(late);
    auto later = Ball("later", {21, 3});  // where ball 7 was
    Seconds(1.5);

    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        // Balls 0, 3 and 7 were destroyed, so their handles are empty.
        if (!balls[i]) continue;
        // Pads 2, 4, 5 and 11 are gone. Ball 4 hangs on its hinge, so balls 2, 5 and 11 must have
        // fallen.
        if (pads[i] || i == 4) {
            EXPECT_NEAR(Y(balls[i]), 0.5f, 0.05f);
        } else {
            EXPECT_LT(Y(balls[i]), -1) << "its pad is gone";
        }
        if (pads[i]) {
            EXPECT_EQ(At({i * 3.0f, -0.5f}), pads[i]);
        }
    }
    EXPECT_FALSE(At({33, -0.5f}));
    // Pad 7 is still there, so the new ball lands on it and rests one radius above its top at 0.
    EXPECT_NEAR(Y(later), 0.5f, 0.05f);
    EXPECT_EQ(balls[4]->GetComponent<Collider2D>()->ShapeCount(), 1u) << "rebuilt on its body";
    EXPECT_GT(hinge->ReactionForce(), 5) << "the rebuilt hinge holds it up";
}

}  // namespace
}  // namespace physics2dtest

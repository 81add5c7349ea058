// 2D queries: rays (nearest, all hits in order, masks, distance, triggers), line and circle
// casts, overlaps, a ring of rays inside walls, and zero-length rays answering by point.
#include <cmath>

#include <engine/log.h>

#include "physics2d_testing.h"

namespace physics2dtest {
namespace {

using namespace engine;

// Checks 2D rays, line and circle casts and overlaps against small scenes of axis-aligned boxes.
// Box places a named object at a centre point and gives it a collider of the stated full size, so
// a face lies half the size from that centre. The tests then compare names, distances and normals
// with values that follow from those positions. The trigger setting belongs to Physics2D rather
// than to a scene, so the test that changes it also sets it back.
ObjectHandle Box(const std::string& name, Vector2 at, Vector2 size, int layer = 0) {
    auto o = SceneObject::Create(name);
    o->GetTransform().SetPosition({at.x, at.y, 0});
    o->SetLayer(layer);
    o->AddComponent<BoxCollider2D>()->size = size;
    return o;
}

TEST_F(Physics2DTest, Physics2DRaycastFindsTheNearerBoxWithDistanceAndNormal) {
    Box("far", {6, 0}, {1, 1});
    Box("near", {3, 0}, {1, 1});
    RaycastHit2D hit = Physics2D::Raycast({0, 0}, {1, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider->Name(), "near");
    // The near box is centred at x = 3 and 1 wide, so its left face is at 3 - 0.5 = 2.5. The ray
    // limited to 2.0 ends before it.
    EXPECT_NEAR(hit.distance, 2.5f, 1e-4f);
    EXPECT_NEAR(hit.point.x, 2.5f, 1e-4f);
    EXPECT_NEAR(hit.normal.x, -1, 1e-4f);
    EXPECT_FALSE(Physics2D::Raycast({0, 0}, {1, 0}, 2.0f)) << "too short";
    EXPECT_FALSE(Physics2D::Raycast({0, 0}, {-1, 0}));

    auto all = Physics2D::RaycastAll({0, 0}, {1, 0});
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].collider->Name(), "near");
    EXPECT_EQ(all[1].collider->Name(), "far");
    EXPECT_EQ(Physics2D::GetRayIntersectionAll({0, 0}, {1, 0}).size(), 2u);

    // Into a list the caller reuses: what it held before is gone.
    std::vector<RaycastHit2D> reused(5);
    // The list starts with five entries, so a size of 2 shows that hits replace the contents
    // instead of being appended.
    ASSERT_EQ(Physics2D::RaycastAll({0, 0}, {1, 0}, reused), 2u);
    ASSERT_EQ(reused.size(), 2u);
    EXPECT_EQ(reused[0].collider->Name(), "near");
    EXPECT_EQ(reused[1].collider->Name(), "far");
    // The far box's left face: 6 - 0.5 = 5.5.
    EXPECT_NEAR(reused[1].distance, 5.5f, 1e-4f);
    EXPECT_EQ(Physics2D::RaycastAll({0, 0}, {-1, 0}, reused), 0u);
    EXPECT_TRUE(reused.empty());
    // Puts two old entries back, so that the refused query below has something to clear.
    reused.resize(2);
    {
        LogCapture log;
        EXPECT_EQ(Physics2D::RaycastAll({NAN, 0}, {1, 0}, reused), 0u);
        EXPECT_TRUE(reused.empty()) << "a refused query leaves no old hits";
    }
}

TEST_F(Physics2DTest, Physics2DQueryMasksAndTriggers) {
    Box("ignored", {2, 0}, {1, 1}, 2);  // layer 2 is left out by default
    // Shares layer 1 with "one", so the last case can tell the trigger filter from the layer mask.
    auto trigger = Box("trigger", {4, 0}, {1, 1}, 1);
    trigger->GetComponent<BoxCollider2D>()->isTrigger = true;
    Box("three", {6, 0}, {1, 1}, 3);
    Box("one", {8, 0}, {1, 1}, 1);

    // The boxes stand in a row along the ray, so the name hit first shows which were filtered out.
    // With mask 1 << 1 and triggers off, the ray passes 2 (layer), 4 (trigger) and 6 (layer) and
    // stops at 8.
    struct Case {
        const char* what;
        int32_t mask;
        bool triggers;
        const char* first;
    } cases[] = {
        {"default mask skips layer 2", kDefaultRaycastLayers2D, true, "trigger"},
        {"triggers off", kDefaultRaycastLayers2D, false, "three"},
        {"only layer 2", 1 << 2, true, "ignored"},
        {"only layer 1 without triggers", 1 << 1, false, "one"},
    };
    for (const auto& c : cases) {
        Physics2D::SetQueriesHitTriggers(c.triggers);
        RaycastHit2D hit = Physics2D::Raycast({0, 0}, {1, 0}, INFINITY, c.mask);
        ASSERT_TRUE(hit) << c.what;
        EXPECT_EQ(hit.collider->Name(), c.first) << c.what;
    }
    Physics2D::SetQueriesHitTriggers(true);
    // Mask 13 = layers 0, 2 and 3.
    RaycastHit2D line = Physics2D::Linecast({0, 0}, {10, 0}, 13);
    ASSERT_TRUE(line);
    EXPECT_EQ(line.collider->Name(), "ignored");
    EXPECT_FALSE(Physics2D::Linecast({0, 0}, {1, 0}, 13)) << "ends before the first box";
}

TEST_F(Physics2DTest, Physics2DZeroDirectionAndZeroLengthAnswerByPoint) {
    // Box a spans x from -1 to 1 and b from -0.5 to 1.5: 0.2 lies in both, 1.2 only in b. Where
    // both match, a, made first, is expected.
    Box("a", {0, 0}, {2, 2});
    Box("b", {0.5f, 0}, {2, 2});
    Box("elsewhere", {9, 9}, {1, 1});
    RaycastHit2D hit = Physics2D::Raycast({0.2f, 0}, {0, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider->Name(), "a");
    EXPECT_EQ(hit.distance, 0);
    EXPECT_EQ(Physics2D::RaycastAll({0.2f, 0}, {0, 0}).size(), 2u);
    EXPECT_EQ(Physics2D::Linecast({0.2f, 0}, {0.2f, 0}).collider->Name(), "a");
    EXPECT_FALSE(Physics2D::Raycast({5, 5}, {0, 0}));
    EXPECT_EQ(Physics2D::OverlapPoint({1.2f, 0})->Name(), "b");
    EXPECT_FALSE(Physics2D::OverlapPoint({5, 5}));
}

TEST_F(Physics2DTest, Physics2DCircleCastAndOverlapCircle) {
    Box("wall", {5, 0}, {1, 4});
    Box("high", {3, 3}, {1, 1});
    RaycastHit2D hit = Physics2D::CircleCast({0, 0}, 1, {1, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider->Name(), "wall");
    // The wall's face is at 5 - 0.5 = 4.5 and the radius is 1, so the centre travels 3.5.
    EXPECT_NEAR(hit.distance, 3.5f, 0.02f) << "the circle's edge meets the wall";
    EXPECT_NEAR(hit.normal.x, -1, 1e-3f);
    EXPECT_FALSE(Physics2D::CircleCast({0, 0}, 1, {1, 0}, 3.0f));

    // The corner of "high" at (3.5, 2.5) is about 1.118 from the centre, just within the radius of
    // 1.2.
    auto found = Physics2D::OverlapCircleAll({4, 1.5f}, 1.2f);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->Name(), "wall");
    EXPECT_EQ(found[1]->Name(), "high");
    EXPECT_TRUE(Physics2D::OverlapCircleAll({0, -5}, 1).empty());
}

TEST_F(Physics2DTest, Physics2DRingOfRaysInsideWallsAllHit) {
    // Walls are 11 long and centred on the axes, so they overlap at the corners and leave no gap
    // for a ray.
    Box("left", {-5, 0}, {1, 11});
    Box("right", {5, 0}, {1, 11});
    Box("top", {0, 5}, {11, 1});
    Box("bottom", {0, -5}, {11, 1});
    int hits = 0;
    for (int i = 0; i < 90; ++i) {
        float a = static_cast<float>(i) * 4 * 3.14159265f / 180;
        RaycastHit2D hit = Physics2D::Raycast({0.3f, -0.2f}, {std::cos(a), std::sin(a)});
        // The inner faces are at 4.5 from the middle. From (0.3, -0.2) the nearest is 4.2 away and
        // the farthest corner, (-4.5, 4.5), about 6.72.
        if (hit && hit.distance >= 4.1f && hit.distance <= 6.8f)
            ++hits;
        else
            ADD_FAILURE() << "ray " << i << " hit " << (hit ? hit.collider->Name() : "nothing")
                          << " at " << hit.distance;
    }
    EXPECT_EQ(hits, 90);
}

}  // namespace
}  // namespace physics2dtest

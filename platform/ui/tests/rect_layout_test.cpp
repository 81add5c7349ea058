// Rectangle layout: anchors and offsets against the parent's rectangle, world corners under
// scale, and screen points projected onto rectangles with and without a camera.
#include <gtest/gtest.h>

#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "render/camera.h"
#include "ui/rect_layout.h"

namespace {

using engine::Vector2;
using engine::Vector3;
using ui::RectLayout;
using ui::RectTransformUtility;

// Tests rectangle arithmetic without running frames or input: rectangles are set up through
// anchors, pivots, sizes and transforms, then read back as local rectangles, offsets, world
// corners and screen points. The Rect helper makes an object with a RectLayout, optionally under a
// parent whose rectangle its anchors refer to. The fixture also registers the camera type, which
// the screen-point test needs to project a world point to the screen and back.
class RectLayoutTest : public ::testing::Test {
protected:
    engine::testing::EngineFixture fixture;
    bool registered = (ui::RegisterTypes(), render::Camera::RegisterType(), true);

    engine::Handle<RectLayout> Rect(const char* name, engine::SceneObject* parent = nullptr) {
        auto o = engine::SceneObject::Create(name);
        if (parent) o->SetParent(parent);
        return o->AddComponent<RectLayout>();
    }
};

TEST_F(RectLayoutTest, AnchorsAndOffsetsFollowTheParentRectangle) {
    auto parent = Rect("panel");
    // The parent's pivot is left at its centre, so its rectangle runs from -100 to 100 and from
    // -50 to 50.
    parent->sizeDelta = {200, 100};
    auto child = Rect("bar", &parent->Owner());
    child->anchorMin = {0, 0};
    child->anchorMax = {1, 0};  // stretched along the bottom edge
    child->pivot = {0.5f, 0};
    child->sizeDelta = {-20, 10};
    child->SetAnchoredPosition({0, 5});
    // The middle of the bottom edge is (0, -50); the anchored offset of 5 raises the pivot to -45.
    EXPECT_EQ(child->GetTransform().LocalPosition(), Vector3(0, -45, 0))
        << "anchor reference is the middle of the parent's bottom edge";
    // The anchors span the parent's 200 units, so the width is 200 - 20 = 180, centred on the
    // pivot. They span no height, so the 10 is taken as it is.
    EXPECT_EQ(child->GetRect(), engine::Rect(-90, 0, 180, 10));
    // Offsets are measured from the matching anchor corner: the left edge is 10 in and the bottom
    // 5 up, while the right edge is 10 in and the top 5 + 10 = 15 up.
    EXPECT_EQ(child->OffsetMin(), Vector2(10, 5));
    EXPECT_EQ(child->OffsetMax(), Vector2(-10, 15));

    // Moving one corner has to change size and position together, or the opposite corner would
    // shift.
    child->SetOffsetMin({0, 0});
    EXPECT_EQ(child->OffsetMin(), Vector2(0, 0));
    EXPECT_EQ(child->OffsetMax(), Vector2(-10, 15)) << "the other corner stays";
    child->SetOffsetMax({0, 30});
    EXPECT_EQ(child->OffsetMin(), Vector2(0, 0));
    EXPECT_EQ(child->OffsetMax(), Vector2(0, 30));
    // With both offsets at zero on x the child fills the parent's width; the height is 30 - 0.
    EXPECT_EQ(child->GetRect().Size(), Vector2(200, 30));

    auto root = Rect("root");
    root->GetTransform().SetPosition({10, 20, 0});
    root->SetAnchoredPosition3D({1, 2, 3});
    EXPECT_EQ(root->AnchoredPosition3D(), Vector3(1, 2, 3)) << "without a parent rectangle";
}

TEST_F(RectLayoutTest, WorldCornersAndScreenRectFollowTheTransform) {
    auto r = Rect("icon");
    r->sizeDelta = {10, 20};
    // The position is now the lower-left corner, and scale 2 turns 10 by 20 into 20 by 40, which
    // puts the opposite corner at (120, 90).
    r->pivot = {0, 0};
    r->GetTransform().SetPosition({100, 50, 0});
    r->GetTransform().SetLocalScale({2, 2, 1});
    auto c = r->GetWorldCorners();
    EXPECT_EQ(c[0], Vector3(100, 50, 0));
    EXPECT_EQ(c[2], Vector3(120, 90, 0));
    EXPECT_EQ(r->ScreenRect(), engine::Rect(100, 50, 20, 40));
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(*r, {119, 89}));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(*r, {121, 60}));
}

TEST_F(RectLayoutTest, ScreenPointToWorldPointOnTheRectanglePlane) {
    auto cam_object = engine::SceneObject::Create("cam");
    auto cam = cam_object->AddComponent<render::Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 5;
    cam_object->GetTransform().SetPosition({0, 0, -10});

    auto board = Rect("board");
    board->sizeDelta = {4, 4};
    board->GetTransform().SetPosition({1, 1, 5});

    // Start value unlike the expected result, so a call that succeeds without writing world would
    // be noticed.
    Vector3 world{9, 9, 9};
    // Projects a known point on the board, which spans -1..3 on both axes at z = 5, so the way
    // back from the screen must return it within rounding.
    Vector3 screen = cam->WorldToScreenPoint({2, 0.5f, 5});
    ASSERT_TRUE(RectTransformUtility::ScreenPointToWorldPointInRectangle(
        *board, {screen.x, screen.y}, cam.Get(), world));
    EXPECT_NEAR(world.x, 2, 1e-3);
    EXPECT_NEAR(world.y, 0.5f, 1e-3);
    EXPECT_NEAR(world.z, 5, 1e-3);
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(*board, {screen.x, screen.y},
                                                                   cam.Get()));

    // Without a camera the screen point lands straight on the plane.
    ASSERT_TRUE(
        RectTransformUtility::ScreenPointToWorldPointInRectangle(*board, {30, 40}, nullptr, world));
    // x and y pass through unchanged, and z comes from the board's plane.
    EXPECT_EQ(world, Vector3(30, 40, 5));

    // A plane seen edge-on, and one behind the camera, give no point and leave world alone.
    board->GetTransform().SetEulerAngles({0, 90, 0});
    // A fresh marker: both failing calls below must leave it as it is.
    world = {7, 7, 7};
    EXPECT_FALSE(RectTransformUtility::ScreenPointToWorldPointInRectangle(
        *board, {screen.x, screen.y}, cam.Get(), world));
    // Facing the camera again, so the next failure is due only to the board's place: z = -20 is
    // behind the camera at z = -10.
    board->GetTransform().SetEulerAngles({0, 0, 0});
    board->GetTransform().SetPosition({0, 0, -20});
    EXPECT_FALSE(RectTransformUtility::ScreenPointToWorldPointInRectangle(
        *board, {screen.x, screen.y}, cam.Get(), world));
    EXPECT_EQ(world, Vector3(7, 7, 7));
}

}  // namespace

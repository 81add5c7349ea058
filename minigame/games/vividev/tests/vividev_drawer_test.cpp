// LinesDrawer: strokes through the pointer, the length limit, blocking and the red line, the
// discard of short lines, the commit's order and host calls, and the line falling onto ground.
#include <gtest/gtest.h>

#include <games_testing/host_classes.h>

#include <cmath>

#include "vividev_fixture.h"

namespace Drell::ViviDev {
namespace {

using engine::Vector2;

// Drives LinesDrawer with mouse input and checks what is left in the scene. The fixture's Press,
// MoveTo and Release run one frame apiece, so the drawer sees one pointer position per frame;
// results are read from currentLine during a stroke and from the drawer's children after it. A
// stroke of at least four points, the start counting twice, commits and uses up the drawer until
// it is enabled again. Tests that record host calls create HostClasses before the stroke, and
// boxes get a frame before the press.
class ViviDevDrawer : public ViviDevFixture {
protected:
    // Gives n points to the right from x = -2: n = 4 with step 0.5 yields -2, -1.5, -1 and -0.5.
    // As a stroke that makes five line points, enough to commit.
    std::vector<Vector2> Straight(int n, float step = 0.5f, float y = 0) {
        std::vector<Vector2> out;
        for (int i = 0; i < n; ++i) out.push_back({-2 + step * float(i), y});
        return out;
    }
    engine::Handle<Line> OnlyLine() {
        auto lines = Children("Line(Clone)");
        // Two lines give an empty handle just as none does, so a true result proves there is
        // exactly one.
        return lines.size() == 1 ? lines[0]->GetComponent<Line>() : engine::Handle<Line>();
    }
};

TEST_F(ViviDevDrawer, LengthLimitKeepsThePointThatCrossesItAndAddsNoMore) {
    drawer_->limitLineLength = 1;
    Press({0, 0});
    // The moves go on to 2.4, so two positions, 2.0 and 2.4, are offered after the limit is
    // reached and neither may be added.
    for (int i = 1; i <= 6; ++i) MoveTo({0.4f * float(i), 0});
    ASSERT_TRUE(drawer_->currentLine);
    const render::LineRenderer& r = *drawer_->currentLine->lineRenderer;
    // Start twice, then 0.4 to 1.6: the point at 1.6 is added while the length (0.8, the last
    // segment left out) is under the limit and takes it to 1.2; the point at 2.0 is not added.
    ASSERT_EQ(r.PositionCount(), 6);
    EXPECT_FLOAT_EQ(r.positions.back().x, 1.6f);
    EXPECT_GE(drawer_->drawLineLength, drawer_->limitLineLength);
}

TEST_F(ViviDevDrawer, ObstaclesOnLayersZeroTwoAndThreeBlockOthersDoNot) {
    struct Case {
        const char* name;
        int layer;
        bool active;
        bool blocks;
    };
    // The last row shares layer 0 with the first and differs in name alone: an object called
    // Line(Clone) does not block.
    const std::vector<Case> cases = {
        {"Wall", 0, true, true},  {"Wall", 2, true, true},   {"Wall", 3, true, true},
        {"Wall", 1, true, false}, {"Wall", 0, false, false}, {"Line(Clone)", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " on layer " + std::to_string(c.layer) +
                     (c.active ? "" : " inactive"));
        auto wall = Box(c.name, c.layer, {0, 0}, {0.2f, 4});
        Frames(1);
        wall->SetActive(c.active);
        // The wall spans x from -0.1 to 0.1, so the first move stays left of it and the second
        // crosses it.
        Press({-2, 0});
        MoveTo({-1, 0});
        MoveTo({1, 0});
        EXPECT_EQ(drawer_->isHit, c.blocks);
        EXPECT_EQ(Children("RedLine").size(), c.blocks ? 1u : 0u);
        Release();
        engine::DestroyImmediate(wall);
        // An unblocked case ends with four points and a committed line, a blocked one with three
        // points and a discard. Removing the leftover line and switching the drawer off and on
        // gives the next row the same start.
        for (auto& l : Children("Line(Clone)")) engine::DestroyImmediate(l);
        drawer_->Owner().SetActive(false);  // a fresh drawer for the next case
        drawer_->Owner().SetActive(true);
        drawer_->drawLineLength = 0;
        Frames(1);
    }
}

TEST_F(ViviDevDrawer, RedLineFollowsThePointerUntilThePathIsFree) {
    Box("Wall", 0, {0, 0}, {0.2f, 2});
    Frames(1);
    Press({-2, 0});
    MoveTo({-1, 0});
    MoveTo({1, 0});
    ASSERT_EQ(Children("RedLine").size(), 1u);
    // This reference is valid only while the red line exists, so its last use comes before the
    // move back that removes the object. It also relies on the drawer updating one red line
    // instead of making a new one per move.
    Line& red = *Children("RedLine")[0]->GetComponent<Line>();
    EXPECT_EQ(red.Owner().Layer(), kLineLayer);
    EXPECT_EQ(red.lineRenderer->startColor, (engine::Color{1, 0, 0, 1}));
    EXPECT_FLOAT_EQ(red.lineRenderer->startWidth, LinesDrawer::DRAW_LINE_WIDTH);
    // The red line starts at the last free point, x = -1, not at the blocked pointer position.
    EXPECT_FLOAT_EQ(drawer_->_hitStartPos.x, -1);
    // Still blocked: the path from (-1, 0) to (1, 0.5) is at y = 0.25 when x = 0, and the wall
    // covers y from -1 to 1.
    MoveTo({1, 0.5f});
    ASSERT_EQ(red.lineRenderer->PositionCount(), 2);
    EXPECT_NEAR(red.lineRenderer->positions[1].x, 1, 1e-4f);
    EXPECT_NEAR(red.lineRenderer->positions[1].y, 0.5f, 1e-4f);
    const int before = drawer_->currentLine->lineRenderer->PositionCount();
    // Back on the near side: the red line goes and drawing resumes at this point.
    MoveTo({-1, 1});
    EXPECT_FALSE(drawer_->isHit);
    EXPECT_TRUE(Children("RedLine").empty());
    EXPECT_EQ(drawer_->currentLine->lineRenderer->PositionCount(), before + 1);
    // Over the top of the wall: free.
    MoveTo({1, 1.5f});
    // From (-1, 1) to (1, 1.5) the path is at y = 1.25 when x = 0, above the wall's top at 1.
    EXPECT_FALSE(drawer_->isHit);
}

TEST_F(ViviDevDrawer, ReleaseWhileBlockedDropsTheRedLineAndCommitsTheLine) {
    games::testing::HostClasses host;
    Box("Wall", 0, {0, 0}, {0.2f, 2});
    Frames(1);
    Press({-2, 0});
    MoveTo({-1.5f, 0});
    MoveTo({-1, 0});
    // The blocked position is not added, so the start twice, -1.5 and -1 remain: four points, the
    // smallest count that commits.
    MoveTo({1, 0});
    ASSERT_TRUE(drawer_->isHit);
    Release();
    EXPECT_TRUE(Children("RedLine").empty());
    EXPECT_FALSE(drawer_->isHit);
    auto line = OnlyLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->lineRenderer->PositionCount(), 4);
    EXPECT_TRUE(line->GetComponent<engine::PolygonCollider2D>());
    EXPECT_EQ(host.Calls().size(), 2u);
}

TEST_F(ViviDevDrawer, ThreePointsAreDiscardedWithoutAHostCall) {
    games::testing::HostClasses host;
    Stroke({{-2, 0}, {-1, 0}});  // start twice and one point
    EXPECT_TRUE(Children("Line(Clone)").empty());
    EXPECT_FALSE(drawer_->currentLine);
    EXPECT_TRUE(host.Calls().empty());
    // The discard does not use up the drawer: this stroke has four points and commits without the
    // drawer being enabled again.
    Stroke({{-2, 0}, {-1, 0}, {0, 0}});  // a new press may still draw
    EXPECT_TRUE(OnlyLine());
}

TEST_F(ViviDevDrawer, CommitStartsTheHostGameHidesMarkersFiresTheEventThenBuildsTheBody) {
    games::testing::HostClasses host;
    auto marker = engine::SceneObject::Create("Guide");
    marker->SetParent(level_);
    marker->AddComponent<LineDrawCollider>();
    std::vector<std::string> seen;
    // Runs inside the host call, so it records the scene halfway through the commit. It
    // dereferences currentLine, which therefore has to stay set until both calls are done.
    host.onCall = [&](const std::string& call) {
        auto line = drawer_->currentLine;
        seen.push_back(call + (marker->ActiveSelf() ? " marker shown" : " marker hidden") +
                       (line->GetComponent<engine::PolygonCollider2D>() ? " collider" : "") +
                       (line->rigidBody->IsKinematic() ? " kinematic" : " dynamic"));
    };
    Stroke(Straight(4));
    // Both entries say kinematic and neither mentions a collider: the body is built and released
    // only after the event. The marker disappears between the two calls.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "StartViviDevGame marker shown kinematic",
                        "FireEvent MiniGame2StartCDTime marker hidden kinematic",
                    }));
    auto line = OnlyLine();
    ASSERT_TRUE(line);
    EXPECT_FALSE(drawer_->currentLine);
    EXPECT_FLOAT_EQ(line->lineRenderer->startWidth, LinesDrawer::REAL_LINE_WIDTH);
    EXPECT_FALSE(line->rigidBody->IsKinematic());
    EXPECT_EQ(line->Owner().Layer(), kLineLayer);
    // Start twice and three more: 5 points give 10 outline points, of the committed width.
    auto collider = line->GetComponent<engine::PolygonCollider2D>();
    ASSERT_TRUE(collider);
    EXPECT_EQ(collider->points.size(), 10u);
    // The outline begins at the stroke's last point on its right-hand side, which lies below a
    // stroke going right, hence minus half the width.
    EXPECT_NEAR(collider->points.front().y, -LinesDrawer::REAL_LINE_WIDTH / 2, 1e-6f);
}

TEST_F(ViviDevDrawer, OneLinePerDrawerUntilItIsEnabledAgain) {
    games::testing::HostClasses host;
    Stroke(Straight(4, 0.5f, 2));
    ASSERT_TRUE(OnlyLine());
    EXPECT_TRUE(drawer_->HasCommitted());
    // Long enough to commit, yet it must leave no second line and add no host call.
    Stroke(Straight(5, 0.5f, 3));
    EXPECT_EQ(Children("Line(Clone)").size(), 1u);
    EXPECT_EQ(host.Calls().size(), 2u);
    drawer_->SetEnabled(false);
    drawer_->SetEnabled(true);
    Stroke(Straight(5, 0.5f, 3));
    EXPECT_EQ(Children("Line(Clone)").size(), 2u);
    // Two calls per commit, and the stroke ignored in between added none.
    EXPECT_EQ(host.Calls().size(), 4u);
}

TEST_F(ViviDevDrawer, WithoutTheHostTheCommitCompletesAndLogsEachCallOnce) {
    engine::LogCapture log;
    Stroke(Straight(4, 0.5f, 2));
    auto line = OnlyLine();
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->rigidBody->IsKinematic());
    EXPECT_TRUE(line->GetComponent<engine::PolygonCollider2D>());
    size_t warnings = 0;
    for (auto& e : log.Entries())
        if (e.level == engine::LogLevel::Warning && e.message.find("skipped") != std::string::npos)
            ++warnings;
    EXPECT_EQ(warnings, 2u);
    drawer_->SetEnabled(false);
    drawer_->SetEnabled(true);
    Stroke(Straight(4, 0.5f, 3));
    // This counts warnings of any text, so the second commit repeats neither message and nothing
    // else warned during the test.
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 2u);
}

TEST_F(ViviDevDrawer, CommittedStrokeFallsAndRestsOnTheGround) {
    // Layer 1 does not block drawing, but the box still has to stop the falling line. Its top is
    // at -3 + 0.25 = -2.75.
    auto ground = Box("Ground", 1, {0, -3}, {10, 0.5f});
    (void)ground;
    Frames(1);
    // A bent stroke: across, then up.
    Stroke({{-2, 0}, {-1.5f, 0}, {-1, 0}, {-0.5f, 0}, {0, 0}, {0, 0.5f}, {0, 1}});
    auto line = OnlyLine();
    ASSERT_TRUE(line);
    const float startY = line->GetTransform().Position().y;
    Frames(1);
    // One frame after the commit the outline must have become at least one physics shape; without
    // one, nothing would hold the line up on the ground.
    EXPECT_GT(line->GetComponent<engine::PolygonCollider2D>()->ShapeCount(), 0u);
    Frames(179);  // 3 s of game time
    const float restY = line->GetTransform().Position().y;
    // The horizontal stretch (local y 0) lies on the ground's top at -2.75.
    EXPECT_LT(restY, startY - 2);
    EXPECT_NEAR(restY, -2.75f, 0.25f);
    // Height alone could match in passing, so the speed and spin must have died down as well.
    EXPECT_LT(line->rigidBody->Velocity().Magnitude(), 0.05f);
    EXPECT_LT(std::fabs(line->rigidBody->AngularVelocity()), 1.0f);
}

}  // namespace
}  // namespace Drell::ViviDev

// Line: the point spacing, the measured length, the collider outline and the logged circle cast.
#include <gtest/gtest.h>

#include <engine/log.h>

#include "vividev_fixture.h"

namespace Drell::ViviDev {
namespace {

using engine::Vector2;

// Tests Line on its own, without the drawer or the mouse, by calling its methods directly on one
// hand-built object. Grow feeds points in the order the drawer does, Begin and then AddPoint from
// the start again, after which the tests read the renderer, the measured length or the collider
// made by End. The outline and circle cast tests need no grown line, since they pass their input
// as arguments.
class ViviDevLine : public ViviDevFixture {
protected:
    ViviDevLine() {
        auto o = engine::SceneObject::Create("Line(Clone)");
        o->AddComponent<render::LineRenderer>();
        // Kinematic, so gravity does not move the line in a test that runs frames.
        o->AddComponent<engine::Rigidbody2D>()->bodyType = engine::RigidbodyType2D::Kinematic;
        line_ = o->AddComponent<Line>();
        line_->SetLineWidth(LinesDrawer::DRAW_LINE_WIDTH);
    }
    // Begin at the first point, then AddPoint for every point (the start again first, as the
    // drawer's first frame does).
    void Grow(const std::vector<Vector2>& points) {
        // The table tests grow the same line_ again for each row, and points left from the
        // previous row would spoil the counts.
        line_->lineRenderer->SetPositionCount(0);  // a fresh line
        line_->Begin(points.front());
        // The first AddPoint is kept although it repeats the start at distance zero, which is why
        // a lone start gives two rendered points. Later points have to keep the minimum distance.
        for (const Vector2& p : points) line_->AddPoint(p);
    }
    engine::Handle<Line> line_;
};

TEST_F(ViviDevLine, PointsKeepTheMinimumDistanceAndTheLengthLeavesOutTheLastSegment) {
    struct Case {
        const char* name;
        std::vector<Vector2> points;
        int rendered;
        float length;
    };
    // In the right angle row the kept points are (0, 0) twice, (3, 0), (3, 4) and (3, 5). The
    // segments measure 0, 3, 4 and 1, and without the last one the length is 7.
    const std::vector<Case> cases = {
        {"start only", {{0, 0}}, 2, 0},
        {"closer than the minimum", {{0, 0}, {0.05f, 0}, {0.09f, 0}}, 2, 0},
        {"one step", {{0, 0}, {1, 0}}, 3, 0},
        {"straight", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 5, 2},
        {"right angle", {{0, 0}, {3, 0}, {3, 4}, {3, 5}}, 5, 7},
        {"near points skipped", {{0, 0}, {1, 0}, {1.05f, 0}, {2, 0}, {3, 0}}, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grow(c.points);
        const render::LineRenderer& r = *line_->lineRenderer;
        ASSERT_EQ(r.PositionCount(), c.rendered);
        EXPECT_EQ(r.positions, line_->touchPosList);  // point 0 is the start, not a zero point
        EXPECT_NEAR(line_->CalcLen(), c.length, 1e-5f);
    }
}

TEST_F(ViviDevLine, OutlineRunsBackAlongOneSideAndForwardAlongTheOther) {
    const float h = LinesDrawer::DRAW_LINE_WIDTH / 2;
    struct Case {
        const char* name;
        std::vector<engine::Vector3> points;
        std::vector<Vector2> outline;
    };
    // A point is offset at right angles to the segment that leaves it, and the last point reuses
    // the segment before it. The corner (1, 0) therefore moves sideways to 1 + h and 1 - h,
    // following the upward segment. A repeated start has a segment of no length, so its first copy
    // gets no offset and appears as (0, 0) twice.
    const std::vector<Case> cases = {
        {"straight",
         {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}},
         {{3, -h}, {2, -h}, {1, -h}, {0, -h}, {0, h}, {1, h}, {2, h}, {3, h}}},
        {"right angle",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}},
         {{1 + h, 1}, {1 + h, 0}, {0, -h}, {0, h}, {1 - h, 0}, {1 - h, 1}}},
        {"repeated start",
         {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
         {{2, -h}, {1, -h}, {0, -h}, {0, 0}, {0, 0}, {0, h}, {1, h}, {2, h}}},
        {"one point", {{5, 5, 0}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vector2> got = line_->GetColliderPath(c.points);
        // Stops the test on a size mismatch, so the loop below can't index past the expected
        // outline.
        ASSERT_EQ(got.size(), c.outline.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, c.outline[i].x, 1e-6f) << i;
            EXPECT_NEAR(got[i].y, c.outline[i].y, 1e-6f) << i;
        }
        EXPECT_FLOAT_EQ(line_->colliderWidth, LinesDrawer::DRAW_LINE_WIDTH);
    }
}

TEST_F(ViviDevLine, EndBuildsTheColliderOnlyOverThreePoints) {
    Grow({{0, 0}, {1, 0}});  // two points: start twice and one more
    line_->End({});
    EXPECT_FALSE(line_->GetComponent<engine::PolygonCollider2D>());
    // A line can still grow after End; the fourth point passes the threshold and the next End
    // gives two outline points for each, 8 in all.
    line_->AddPoint({2, 0});  // four points
    line_->End({});
    auto collider = line_->GetComponent<engine::PolygonCollider2D>();
    ASSERT_TRUE(collider);
    EXPECT_EQ(collider->points.size(), 8u);
}

TEST_F(ViviDevLine, CircleCastLogsItsArgumentsAndTheHit) {
    // The wall's near side is at x = 2.5. A circle of radius 0.5 moved 2 to the right reaches
    // exactly 0.5 + 2 = 2.5, so the hit case is a bare touch.
    Box("Wall", 0, {3, 0}, {1, 4});
    Frames(1);
    struct Case {
        Vector2 direction;
        bool hit;
        const char* hitLine;
    };
    for (const Case& c : {Case{{1, 0}, true, "hitWall (BoxCollider2D)"},
                          Case{{-1, 0}, false, "falsefalsefalsefalsefalsefalse"}}) {
        // A new capture per case keeps the six expected lines apart from those of the previous
        // cast.
        engine::LogCapture log;
        EXPECT_EQ(Line::CircleCast({0, 0}, 0.5f, c.direction, 2, 7), c.hit);
        std::vector<std::string> lines;
        for (auto& e : log.Entries()) lines.push_back(e.message);
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[0], "pos(0, 0)");
        EXPECT_EQ(lines[1], "width0.5");
        EXPECT_EQ(lines[3], "distance2");
        EXPECT_EQ(lines[4], "layer7");
        EXPECT_EQ(lines[5], c.hitLine);
    }
}

}  // namespace
}  // namespace Drell::ViviDev

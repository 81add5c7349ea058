// Wall-segment meshes (corners, mitred joints, faces) and spline length-to-percentage lookups.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "holvi/level_builders.h"
#include "spline/spline_computer.h"

namespace {

using CasualGame::Holvi::GenerateLinearMeshTest;
using CasualGame::Holvi::SplineHelper;
using engine::Vector3;

// Corner c of a segment mesh: face 0 holds c0 (vertex 0), c2 (1), c1 (2), c3 (3).
Vector3 Corner(const render::Mesh& m, int c) {
    // Corners 1 and 2 trade places because vertex 1 holds c2 and vertex 2 holds c1. The tests
    // below then read corners 0 and 1 as the two sides at the segment's start, and 2 and 3 as the
    // same sides at its end.
    static constexpr int kVertex[4] = {0, 2, 1, 3};
    return m.vertices[size_t(kVertex[c])];
}

void ExpectNear(Vector3 a, Vector3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(HolviBuilders, SegmentWithoutNeighboursIsASquareBox) {
    // Both neighbours are absent, so nothing bends the ends. The segment runs two units along x
    // with a width and height of 0.5.
    auto m = GenerateLinearMeshTest::GenerateTest(std::nullopt, {0, 0, 0}, {2, 0, 0}, std::nullopt,
                                                  0.5f, 0.5f);
    // Six faces with four vertices each make 24: corners are not shared, so each face can carry
    // its own normal. Two triangles per face make 36 indices. These are ASSERTs because the loop
    // below indexes with them.
    ASSERT_EQ(m->VertexCount(), 24);
    ASSERT_EQ(m->normals.size(), 24u);
    ASSERT_EQ(m->Triangles().size(), 36u);
    // Half the width, 0.25, lies on each side of the centre line, and x stays exactly at 0 and 2,
    // which is what makes the ends square.
    ExpectNear(Corner(*m, 0), {0, 0, 0.25f});
    ExpectNear(Corner(*m, 1), {0, 0, -0.25f});
    ExpectNear(Corner(*m, 2), {2, 0, 0.25f});
    ExpectNear(Corner(*m, 3), {2, 0, -0.25f});
    // The path points lie on the base, not on the middle: the box grows up from y = 0 to its full
    // height.
    EXPECT_NEAR(m->GetBounds().Max().y, 0.5f, 1e-5f);
    EXPECT_NEAR(m->GetBounds().Min().y, 0.0f, 1e-5f);

    // Every face points outward and every triangle winds towards its normal.
    const Vector3 centre{1, 0.25f, 0};
    const auto& t = m->Triangles();
    for (size_t i = 0; i < t.size(); i += 3) {
        Vector3 a = m->vertices[size_t(t[i])], b = m->vertices[size_t(t[i + 1])];
        Vector3 c = m->vertices[size_t(t[i + 2])];
        // The normal of the triangle's first vertex stands for the whole triangle.
        Vector3 n = m->normals[size_t(t[i])];
        EXPECT_GT(Vector3::Dot(Vector3::Cross(b - a, c - a), n), 0) << "triangle " << i / 3;
        // The triangle's centroid is compared with the box centre. On the top face it is 0.25
        // above the centre, and with a normal of (0, 1, 0) the product is positive.
        EXPECT_GT(Vector3::Dot((a + b + c) / 3 - centre, n), 0) << "triangle " << i / 3;
    }
}

// Segments of a polyline built the way the level builder pairs neighbours.
std::vector<render::MeshPtr> Polyline(const std::vector<Vector3>& p, bool closed) {
    const int n = int(p.size());
    // Four points give four segments when closed, the last running back to the first point, and
    // three when open.
    const int segs = closed ? n : n - 1;
    std::vector<render::MeshPtr> out;
    for (int i = 0; i < segs; ++i) {
        std::optional<Vector3> p1, p4;
        if (i > 0)
            p1 = p[size_t(i - 1)];
        else if (closed)
            p1 = p[size_t(n - 1)];
        // The point after the segment's end, i + 2. With four points, segment 2 has none when
        // open, and takes point 0 when closed; segment 3 takes point 1.
        if (i + 2 < n)
            p4 = p[size_t(i + 2)];
        else if (closed)
            p4 = p[size_t((i + 2) % n)];
        out.push_back(GenerateLinearMeshTest::GenerateTest(p1, p[size_t(i)], p[size_t((i + 1) % n)],
                                                           p4, 0.5f, 0.5f));
    }
    return out;
}

TEST(HolviBuilders, PolylineJointsMeetWithoutGapsAndOpenEndsAreSquare) {
    const std::vector<Vector3> square = {{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}};
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        auto segs = Polyline(square, closed);
        ASSERT_EQ(segs.size(), closed ? 4u : 3u);
        // Three open segments have two joints to visit. Closed, the bound grows by one, so the
        // fourth segment is also compared with segment 0 through the modulo.
        for (size_t i = 0; i + 1 < segs.size() + (closed ? 1 : 0); ++i) {
            const auto& a = *segs[i];
            const auto& b = *segs[(i + 1) % segs.size()];
            // The end corners of one segment must equal the start corners of the next, side by
            // side, or a gap or overlap would show in the wall.
            ExpectNear(Corner(a, 2), Corner(b, 0));
            ExpectNear(Corner(a, 3), Corner(b, 1));
            // The joint's corners sit across the bisecting direction, half the width out.
            EXPECT_NEAR((Corner(b, 0) - Corner(b, 1)).Magnitude(), 0.5f, 1e-4f);
        }
        // At the first joint the path turns from +x to +z, so its corners lie on the diagonal (-1,
        // 0, 1). A distance of 0.25 along it is about 0.177 on each axis.
        const float h = 0.25f / std::sqrt(2.f);
        ExpectNear(Corner(*segs[1], 0), {4 - h, 0, h});  // joint at (4, 0, 0)
        ExpectNear(Corner(*segs[1], 1), {4 + h, 0, -h});
        if (closed) ExpectNear(Corner(*segs[0], 0), {h, 0, h});  // joint at the first point
        if (!closed) {
            ExpectNear(Corner(*segs[0], 0), {0, 0, 0.25f});
            ExpectNear(Corner(*segs[0], 1), {0, 0, -0.25f});
            // The last segment runs towards -x, so corner 2 is now on the low-z side, the reverse
            // of the first segment.
            ExpectNear(Corner(*segs[2], 2), {0, 0, 3.75f});
            ExpectNear(Corner(*segs[2], 3), {0, 0, 4.25f});
        }
    }
}

TEST(HolviBuilders, SplineLengthToPercent) {
    engine::testing::EngineFixture fixture;
    auto object = engine::SceneObject::Create("spline");
    auto sc = object->AddComponent<spline::SplineComputer>();
    sc->type = spline::SplineType::Linear;
    // Length 10 in two uneven segments, so percent is not the share of length.
    sc->SetPoints({{{0, 0, 0}, {0, 1, 0}, {}, {}},
                   {{2, 0, 0}, {0, 1, 0}, {}, {}},
                   {{10, 0, 0}, {0, 1, 0}, {}, {}}});
    ASSERT_NEAR(sc->CalculateLength(), 10.0, 1e-4);

    // A negative expected value marks a length outside the spline. The three points sit at 0, 0.5
    // and 1. Length 5 covers the first 2 units and 3 of the next 8, so 0.5 + 0.5 * 3/8 = 0.6875.
    // In reverse, 2 units from the end give 1 - 0.5 * 2/8 = 0.875.
    struct Case {
        double length;
        bool reverse;
        double expected;
    };
    for (const Case& c : {Case{10.5, false, -1}, Case{-0.1, false, -1}, Case{10.5, true, -1},
                          Case{5, false, 0.6875}, Case{1, false, 0.25}, Case{2, true, 0.875},
                          Case{10, false, 1.0}}) {
        SCOPED_TRACE(::testing::Message() << c.length << (c.reverse ? " reverse" : ""));
        double got = c.reverse ? SplineHelper::SplineLengthToPercentReverse(*sc, c.length, 0.001)
                               : SplineHelper::SplineLengthToPercent(*sc, c.length, 0.001);
        // The out-of-range result has to be exactly -1, so it is not compared with a tolerance.
        if (c.expected < 0)
            EXPECT_EQ(got, -1);
        else
            EXPECT_NEAR(got, c.expected, 0.001);
    }
}

}  // namespace

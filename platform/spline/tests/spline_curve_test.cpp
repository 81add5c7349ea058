// Spline curves: types through their points, lengths, closing, sample and update modes, spaces.
#include <gtest/gtest.h>

#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "engine/transform.h"
#include "spline/spline_computer.h"

namespace {

using engine::Vector3;
using spline::SampleMode;
using spline::SplineComputer;
using spline::SplinePoint;
using spline::SplineType;

// Checks the spline component through its public calls, using small point sets whose positions and
// lengths can be worked out by hand. Each test works on a new object and picks the curve type
// before SetPoints, so that the rebuild triggered there measures the chosen curve. Points gives
// each point an upward normal and handles lying on the point itself, so the Bezier case writes its
// handles out.
std::vector<SplinePoint> Points(std::initializer_list<Vector3> ps) {
    std::vector<SplinePoint> out;
    for (auto p : ps) out.push_back({p, {0, 1, 0}, p, p});
    return out;
}

void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

class SplineCurve : public ::testing::Test {
protected:
    // Members are built in declaration order and destroyed in reverse, so the engine fixture
    // exists before the object and outlives the handles.
    engine::testing::EngineFixture fixture;
    engine::ObjectHandle object = engine::SceneObject::Create("spline");
    engine::Handle<SplineComputer> sc = object->AddComponent<SplineComputer>();
};

TEST_F(SplineCurve, InterpolatingTypesPassThroughEveryPoint) {
    auto pts = Points({{0, 0, 0}, {2, 0, 1}, {3, 0, 4}, {6, 0, 4}});
    for (SplineType type : {SplineType::CatmullRom, SplineType::Linear}) {
        sc->type = type;
        sc->SetPoints(pts);
        // With three segments, i / 3.0 falls on the joints, where u is 0, 1, 2 and 3.
        for (int i = 0; i < 4; ++i) ExpectNear(sc->EvaluatePosition(i / 3.0), pts[i].position);
    }
}

TEST_F(SplineCurve, BSplineAndBezierOnStraightControlsStayOnTheLine) {
    sc->type = SplineType::BSpline;
    sc->SetPoints(Points({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}));
    // An approximating curve: it starts a sixth of a segment in from the end point.
    EXPECT_NEAR(sc->EvaluatePosition(0.5).x, 1.5f, 1e-3f);
    EXPECT_NEAR(sc->EvaluatePosition(0).x, 1 / 6.f, 1e-3f);
    // The curve also ends a sixth short, at 3 - 1/6, so its length is 8/3.
    EXPECT_NEAR(sc->CalculateLength(), 3.0 - 1 / 3.0, 1e-3);

    sc->type = SplineType::Bezier;
    // Handles at 1 and 2 split the line evenly, so x grows linearly with t and the middle is 1.5.
    std::vector<SplinePoint> b = {{{0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}},
                                  {{3, 0, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}}};
    sc->SetPoints(b);
    ExpectNear(sc->EvaluatePosition(0.5), {1.5f, 0, 0});
    EXPECT_NEAR(sc->CalculateLength(), 3.0, 1e-3);
}

TEST_F(SplineCurve, LengthOpenClosedAndBetweenPercentages) {
    sc->type = SplineType::Linear;
    sc->SetPoints(Points({{0, 0, 0}, {4, 0, 0}, {4, 3, 0}}));
    EXPECT_NEAR(sc->CalculateLength(), 7.0, 1e-4);
    EXPECT_NEAR(sc->CalculateLength(0, 0.5), 4.0, 1e-4);  // one segment of two
    EXPECT_NEAR(sc->CalculateLength(0.5, 0), 4.0, 1e-4);

    sc->Close();
    EXPECT_TRUE(sc->IsClosed());
    EXPECT_EQ(sc->SegmentCount(), 3);
    // The closing side is the hypotenuse of a 3-4-5 triangle: 4 + 3 + 5 = 12.
    EXPECT_NEAR(sc->CalculateLength(), 12.0, 1e-4);
    ExpectNear(sc->EvaluatePosition(1.0), {0, 0, 0});

    sc->Break();
    EXPECT_FALSE(sc->IsClosed());
    EXPECT_NEAR(sc->CalculateLength(), 7.0, 1e-4);

    sc->SetPoints(Points({{0, 0, 0}, {1, 0, 0}}));
    sc->Close();  // two points cannot make a loop
    EXPECT_FALSE(sc->IsClosed());
}

TEST_F(SplineCurve, UniformModeMapsPercentToShareOfLength) {
    sc->type = SplineType::Linear;
    sc->SetPoints(Points({{0, 0, 0}, {1, 0, 0}, {10, 0, 0}}));
    // Segments of length 1 and 9 get half the percentage each until uniform mode shares it by
    // length, which puts 0.5 at x = 5.
    ExpectNear(sc->EvaluatePosition(0.5), {1, 0, 0});
    sc->SetSampleMode(SampleMode::Uniform);
    ExpectNear(sc->EvaluatePosition(0.5), {5, 0, 0});
    EXPECT_NEAR(sc->CalculateLength(0.25, 0.75), 5.0, 1e-3);
}

TEST_F(SplineCurve, OptimizedModeMergesStraightSamples) {
    sc->type = SplineType::Linear;
    sc->SetPoints(Points({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 0, 1}}));
    size_t full = sc->Samples().size();
    sc->SetSampleMode(SampleMode::Optimized);
    EXPECT_LT(sc->Samples().size(), full);
    EXPECT_GE(sc->Samples().size(), 3u);  // both ends and the corner
    // Thinning affects only the sample list; the length table keeps its fine steps.
    EXPECT_NEAR(sc->CalculateLength(), 3.0, 1e-4);
}

TEST_F(SplineCurve, UpdateModeNoneKeepsTheCacheUntilRebuild) {
    sc->type = SplineType::Linear;
    sc->SetPoints(Points({{0, 0, 0}, {2, 0, 0}}));
    sc->SetUpdateMode(spline::UpdateMode::None);
    sc->SetPoints(Points({{0, 0, 0}, {5, 0, 0}}));
    EXPECT_TRUE(sc->IsDirty());
    // The length still comes from the table built for the first points.
    EXPECT_NEAR(sc->CalculateLength(), 2.0, 1e-4);
    sc->Rebuild();
    EXPECT_FALSE(sc->IsDirty());
    EXPECT_NEAR(sc->CalculateLength(), 5.0, 1e-4);
}

TEST_F(SplineCurve, PointsAreKeptLocalAndReadInEitherSpace) {
    object->GetTransform().SetPosition({10, 0, 0});
    sc->type = SplineType::Linear;
    sc->SetPoints(Points({{10, 0, 0}, {12, 0, 0}}));
    ExpectNear(sc->GetPoint(1, spline::Space::Local).position, {2, 0, 0});
    // Local points stay at x = 0 and 2, so moving the object moves what world reads return.
    object->GetTransform().SetPosition({0, 5, 0});
    ExpectNear(sc->GetPoint(1).position, {2, 5, 0});
    ExpectNear(sc->EvaluatePosition(1.0), {2, 5, 0});

    object->GetTransform().SetEulerAngles({90, 0, 0});
    sc->SetPointNormal(0, {0, 1, 0});
    ExpectNear(sc->GetPoint(0).normal, {0, 1, 0});
    ExpectNear(sc->GetPoint(0, spline::Space::Local).normal,
               object->GetTransform().InverseTransformDirection({0, 1, 0}));
}

}  // namespace

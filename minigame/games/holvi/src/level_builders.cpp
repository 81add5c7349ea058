// Box-segment wall mesh and the spline length-to-percentage bisection.
#include "holvi/level_builders.h"

#include <array>
#include <sstream>

#include "engine/log.h"

namespace CasualGame::Holvi {

using engine::Vector3;

namespace {

// Coincident points give a zero vector in place of a division by nearly zero.
Vector3 UnitOrZero(Vector3 v) {
    float m = v.Magnitude();
    return m < 0.00001f ? Vector3::Zero() : v / m;
}

// Quarter turn about the vertical axis: (1, 0, 0) becomes (0, 0, 1). The y part is dropped, so a
// sloping input gives a result shorter than one.
Vector3 HorizontalPerpendicular(Vector3 unit) {
    return {-unit.z, 0, unit.x};
}

// Bisection for the percentage whose length from the start equals target.
double Bisect(const spline::SplineComputer& sc, double target, double acc) {
    // Needs a length that doesn't shrink as the percentage grows, and acc above zero so that the
    // interval width can end the loop. Each pass halves the interval: with acc 0.01 it stops after
    // at most 7 passes, at a width of 0.0078. The guess stays at the midpoint, so it is off by no
    // more than half of that.
    double lo = 0, hi = 1, guess = 0.5;
    while (hi - lo > acc) {
        double l = sc.CalculateLength(0, guess);
        if (l == target) break;
        if (l < target) {
            lo = guess;
            guess = (guess + hi) / 2;
        } else {
            hi = guess;
            guess = (guess + lo) / 2;
        }
    }
    return guess;
}

}  // namespace

render::MeshPtr GenerateLinearMeshTest::GenerateTest(std::optional<Vector3> p1, Vector3 p2,
                                                     Vector3 p3, std::optional<Vector3> p4,
                                                     float width, float height) {
    // The direction at p2 is taken across its neighbours, p1 to p3, and the one at p3 from p2 to
    // p4. The next segment computes the same direction at the shared point, so the side walls of
    // both meet without a gap. At an open end the segment's own direction is used.
    Vector3 d2 = UnitOrZero(p1 ? p3 - *p1 : p3 - p2);
    Vector3 d3 = UnitOrZero(p4 ? *p4 - p2 : p3 - p2);
    Vector3 s2 = Vector3{-d2.z, 0, d2.x} * (width / 2);
    Vector3 s3 = Vector3{-d3.z, 0, d3.x} * (width / 2);
    // Corners 0 and 1 lie at p2, 2 and 3 at p3; adding 4 gives the corner above. The face table
    // depends on this numbering.
    std::array<Vector3, 8> c{p2 + s2, p2 - s2, p3 + s3, p3 - s3};
    for (int i = 0; i < 4; ++i) c[size_t(i + 4)] = c[size_t(i)] + Vector3{0, height, 0};

    // Each row walks round the edge of one face: bottom first, top last, the four sides between.
    // The normal selection below relies on that order.
    static constexpr int kFaces[6][4] = {{0, 2, 3, 1}, {4, 6, 2, 0}, {6, 7, 3, 2},
                                         {7, 5, 1, 3}, {5, 4, 0, 1}, {4, 5, 7, 6}};
    auto mesh = std::make_shared<render::Mesh>("wall segment");
    std::vector<int> tris;
    for (int f = 0; f < 6; ++f) {
        const Vector3 a = c[size_t(kFaces[f][0])], b = c[size_t(kFaces[f][1])];
        const Vector3 cc = c[size_t(kFaces[f][2])], d = c[size_t(kFaces[f][3])];
        Vector3 n = f == 0   ? Vector3{0, -1, 0}
                    : f == 5 ? Vector3{0, 1, 0}
                             : HorizontalPerpendicular(UnitOrZero(b - a));
        // Every face gets four vertices of its own, 24 in total, because a corner shared between
        // faces would need several normals. The order a, b, d, cc makes b and d the diagonal that
        // both triangles share.
        for (Vector3 v : {a, b, d, cc}) {
            mesh->vertices.push_back(v);
            mesh->normals.push_back(n);
        }
        int o = 4 * f;
        tris.insert(tris.end(), {o, o + 2, o + 1, o + 1, o + 2, o + 3});
    }
    mesh->SetTriangles(std::move(tris));
    mesh->RecalculateBounds();
    return mesh;
}

void GenerateLinearMeshTest::ReportMesh() const {
    if (!fff || !fff->sharedMesh) return;
    const auto& m = *fff->sharedMesh;
    auto list = [](const std::vector<Vector3>& vs) {
        std::ostringstream out;
        out << vs.size();
        for (auto v : vs) out << " (" << v.x << ", " << v.y << ", " << v.z << ")";
        return out.str();
    };
    engine::Log::Error("nor---- " + list(m.normals));
    engine::Log::Error("ver----" + list(m.vertices));
    engine::Log::Error("ind---- " + std::to_string(m.Triangles().size()));
}

void GenerateLinearMeshTest::SplineToMesh() const {
    if (scp) (void)scp->GetPoints();
}

double SplineHelper::SplineLengthToPercent(const spline::SplineComputer& sc, double length,
                                           double acc) {
    double whole = sc.CalculateLength();
    // Both ends of the range are accepted; -1 marks a length outside the spline. Length 0 yields a
    // small percentage, not exactly 0, when the search stops on its width.
    if (length < 0 || length > whole) return -1;
    return Bisect(sc, length, acc);
}

double SplineHelper::SplineLengthToPercentReverse(const spline::SplineComputer& sc, double length,
                                                  double acc) {
    double whole = sc.CalculateLength();
    if (length < 0 || length > whole) return -1;
    // The length is measured from the far end: on a spline of length 10, a length of 3 searches
    // for the point 7 from the start.
    return Bisect(sc, whole - length, acc);
}

}  // namespace CasualGame::Holvi

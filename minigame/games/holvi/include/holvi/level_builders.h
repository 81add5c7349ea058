// Level builder helpers: the box-segment wall mesh with mitred ends and the conversion of
// lengths along a spline into spline percentages.
#pragma once

#include <optional>
#include <vector>

#include "engine/math.h"
#include "render/mesh.h"
#include "render/renderer.h"
#include "spline/spline_computer.h"
#include "tamskg/tamskg.h"

namespace CasualGame::Holvi {

class GenerateLinearMeshTest : public TamskG::TamskMono {
public:
    // Editor preview fields.
    engine::Handle<spline::SplineComputer> scp;
    engine::Handle<render::MeshRenderer> meshRenderer;
    engine::Handle<render::MeshFilter> meshFilter;
    std::vector<engine::Vector3> ps;
    engine::Handle<render::MeshFilter> fff;

    // A box from p2 to p3, width across and height up; an end with a neighbour (p1 before p2,
    // p4 after p3) is mitred along the bisecting direction, an end without one is square.
    // 24 vertices (four per face, own normals), 36 indices.
    static render::MeshPtr GenerateTest(std::optional<engine::Vector3> p1, engine::Vector3 p2,
                                        engine::Vector3 p3, std::optional<engine::Vector3> p4,
                                        float width, float height);
    // Logs the normals, vertices and index count of fff's mesh at error level.
    void ReportMesh() const;
    // Reads the positions of scp's points and does nothing with them.
    void SplineToMesh() const;
};

class SplineHelper {
public:
    // Percentage at which the length from the start reaches `length`, by bisection down to an
    // interval of `acc`; -1 when length is negative or beyond the whole length.
    static double SplineLengthToPercent(const spline::SplineComputer& sc, double length,
                                        double acc);
    // Percentage lying `length` before the end; -1 as above.
    static double SplineLengthToPercentReverse(const spline::SplineComputer& sc, double length,
                                               double acc);
};

}  // namespace CasualGame::Holvi

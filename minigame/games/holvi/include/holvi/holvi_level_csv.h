// HolviLevelCSV: the builder in a part template that turns its splines into wall geometry each
// time the part is created: a mesh extruded along a curved spline, box segments along a
// polyline, or box walls from a wall template around a polygon; and the editor operations that
// take over, rebuild and tune those splines.
#pragma once

#include <vector>

#include "engine/math.h"
#include "physics3d/collider.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/renderer.h"
#include "spline/spline_computer.h"
#include "spline/spline_mesh.h"
#include "tamskg/tamskg.h"

namespace CasualGame::Holvi {

class HolviLevel_Wall;

// Spline: walls follow the spline itself; Normal: box walls from the wall template.
enum class WallCollideType { Spline = 0, Normal = 1 };
// Self: the spline object gets its own mesh collider; Wall: no collider on the spline object.
enum class ColliderType { Self = 0, Wall = 1 };

struct SplineComputerPair {
    engine::Vector3 scaler;  // wall width x, height y, depth z
    ColliderType collideType = ColliderType::Self;
    WallCollideType wallCollideType = WallCollideType::Spline;
    spline::SampleMode sampleMode = spline::SampleMode::Default;
    bool isClosed = false;
    engine::Handle<spline::SplineComputer> sc;
    engine::Handle<spline::SplineMesh> sm;
    std::vector<engine::Handle<render::MeshRenderer>> renders;
    std::vector<engine::Handle<render::MeshFilter>> filters;

    bool isWall() const { return wallCollideType != WallCollideType::Spline; }
};

class HolviLevelCSV : public TamskG::TamskMono {
public:
    engine::Vector2 svgSize{5.95f, 8.42f};  // editor tools only
    std::string svg;                        // editor tools only
    engine::PhysicMaterial phyMat;
    render::MeshPtr mesh;
    render::MaterialPtr mat;
    engine::Handle<HolviLevel_Wall> meshPrefab;
    engine::Vector3 defaultScaler{0.2f, 0.2f, 0.2f};
    std::vector<SplineComputerPair> scpList;

    // GenerateCore for every pair, in order.
    void ReSync();
    void GenerateCore(SplineComputerPair& pair);
    // Box walls from meshPrefab along the closed polygon of the spline's points; with onlyWall
    // invisible colliders with a collision relay.
    void GenerateCubeCore(SplineComputerPair& pair, bool onlyWall);

    void OnValidate() {}

protected:
    void Awake() override;

private:
    void GenerateCurved(SplineComputerPair& pair);
    void GeneratePolyline(SplineComputerPair& pair);
};

// Editor operations on a builder (no caller in the game).
namespace HolviLevelCSVEditor {
// One pair per spline, in order: the old splines' objects destroyed, each spline moved under
// the builder and built.
void UpdateSC(HolviLevelCSV& builder,
              const std::vector<engine::Handle<spline::SplineComputer>>& splines);
// Destroys every pair's spline object and empties the list.
void ClearSC(HolviLevelCSV& builder);
// Sample modes from the splines; for Spline pairs the extruded mesh's scale into scaler.
void GetScalers(HolviLevelCSV& builder);
// Sample modes and scales onto the splines, rebuilt; a mesh collider takes the new mesh.
void SetScalers(HolviLevelCSV& builder);
// Every point normal of the Spline pairs straight up, in world space.
void SetNormalFaceUp(HolviLevelCSV& builder);
void RemoveLastOnImport(HolviLevelCSV& builder);
}  // namespace HolviLevelCSVEditor

}  // namespace CasualGame::Holvi

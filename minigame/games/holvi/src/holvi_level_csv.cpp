// Wall geometry from splines: extruded curved walls, box segments along polylines and box walls
// around polygons; the editor operations on a builder's splines.
#include "holvi/holvi_level_csv.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/scene_object.h"
#include "engine/transform.h"
#include "holvi/holvi_extension.h"
#include "holvi/holvi_level_ball.h"  // wall layer
#include "holvi/holvi_level_wall.h"
#include "holvi/level_builders.h"
#include "tamskg/mono_func.h"

namespace CasualGame::Holvi {

using engine::Vector3;

namespace {

// Destroys at once outside play, at the end of the frame in the game.
void DestroyObject(engine::ObjectHandle object) {
    // An empty handle is accepted, so callers may pass owners they have not checked.
    if (!object) return;
    if (engine::Application::IsPlaying())
        engine::Destroy(object);
    else
        engine::DestroyImmediate(object);
}

// Collects depth first, each parent before its own children. A child already marked for
// destruction is skipped with its whole subtree; in play Destroy leaves objects in place until the
// frame ends, so a recount straight after it would otherwise still find them.
void CollectDescendants(const engine::SceneObject& object, std::vector<engine::ObjectHandle>& out) {
    for (const engine::ObjectHandle& child : object.Children()) {
        if (!child || child->IsDestroying()) continue;
        out.push_back(child);
        CollectDescendants(*child, out);
    }
}

std::vector<engine::ObjectHandle> Descendants(const engine::SceneObject& object) {
    std::vector<engine::ObjectHandle> out;
    CollectDescendants(object, out);
    return out;
}

// Removes what a spline object may carry from an earlier build of another kind.
void StripBuiltComponents(engine::SceneObject& object) {
    HolviExtension::GetAndDestroComponent<engine::MeshCollider>(object);
    HolviExtension::GetAndDestroComponent<spline::SplineMesh>(object);
    HolviExtension::GetAndDestroComponent<render::MeshFilter>(object);
    HolviExtension::GetAndDestroComponent<render::MeshRenderer>(object);
    HolviExtension::GetAndDestroComponent<HolviLevel_Wall>(object);
}

// Replaces the collider's geometry with a copy of the mesh. A null mesh leaves the collider empty
// but still sets the material. The arrays are edited in place, so MarkChanged has to come after
// the last edit.
void SetColliderMesh(engine::MeshCollider& collider, const render::Mesh* mesh,
                     const engine::PhysicMaterial& material) {
    collider.vertices.clear();
    collider.triangles.clear();
    if (mesh) {
        collider.vertices = mesh->vertices;
        collider.triangles.assign(mesh->Triangles().begin(), mesh->Triangles().end());
    }
    collider.sharedMaterial = material;
    collider.MarkChanged();
}

// The rotation that turns the x axis onto dir (identity for a zero direction).
engine::Quaternion TurnXOnto(Vector3 dir) {
    const float m = dir.Magnitude();
    // Near-zero vectors are caught before the division below, which would otherwise give unusable
    // numbers.
    if (m < 0.00001f) return engine::Quaternion::Identity();
    const Vector3 d = dir / m;
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos yields
    // NaN, hence the clamp.
    const float cosine = std::clamp(Vector3::Dot(Vector3::Right(), d), -1.f, 1.f);
    const Vector3 axis = Vector3::Cross(Vector3::Right(), d);
    // For parallel or opposite directions the cross product vanishes and gives no axis. With dir
    // (-2, 0, 0) the cosine is -1, so the answer is a half turn about the up axis.
    if (axis.Magnitude() < 0.00001f)
        return cosine > 0 ? engine::Quaternion::Identity()
                          : engine::Quaternion::AngleAxis(180, Vector3::Up());
    // For dir (0, 0, 3) the cosine is 0 and the axis (0, -1, 0), giving 90 degrees about that
    // axis.
    return engine::Quaternion::AngleAxis(std::acos(cosine) * 180 / std::numbers::pi_v<float>, axis);
}

}  // namespace

void HolviLevelCSV::Awake() {
    ReSync();
}

void HolviLevelCSV::ReSync() {
    // Taken by reference, because a build writes its mesh handle, filters and renderers back into
    // the pair.
    for (auto& pair : scpList) GenerateCore(pair);
}

// Picks one of three builds. WallCollideType::Normal goes to the box walls; otherwise the spline
// type decides, Linear giving one mesh per segment and the rest one extruded mesh. A pair without
// a spline is left untouched.
void HolviLevelCSV::GenerateCore(SplineComputerPair& pair) {
    if (!pair.sc) return;
    if (pair.wallCollideType == WallCollideType::Normal) {
        // The handle is dropped along with the SplineMesh component it refers to, which the next
        // call removes from the spline's object.
        pair.sm.Reset();
        StripBuiltComponents(pair.sc->Owner());
        GenerateCubeCore(pair, false);
        return;
    }
    pair.sc->SetSampleMode(pair.sampleMode);
    pair.sc->SetUpdateMode(spline::UpdateMode::None);
    if (pair.sc->type != spline::SplineType::Linear)
        GenerateCurved(pair);
    else
        GeneratePolyline(pair);
}

// Extrudes the wall mesh along the spline on the spline's own object. The order matters: the loop
// is opened or closed, the spline is rebuilt, the mesh is rebuilt from it, and the collider then
// copies the finished mesh.
void HolviLevelCSV::GenerateCurved(SplineComputerPair& pair) {
    auto& sc = *pair.sc;
    auto& object = sc.Owner();
    pair.sm = HolviExtension::GetOrAddComponent<spline::SplineMesh>(object);
    object.SetLayer(kWallLayer);
    // The loop ends as isClosed says, however often the part is rebuilt.
    if (pair.isClosed && !sc.IsClosed())
        sc.Close();
    else if (!pair.isClosed && sc.IsClosed())
        sc.Break();
    sc.Rebuild();

    // Stays empty for ColliderType::Wall, where an earlier MeshCollider is removed instead, and
    // the copy at the end is then skipped.
    engine::Handle<engine::MeshCollider> collider;
    if (pair.collideType == ColliderType::Wall)
        HolviExtension::GetAndDestroComponent<engine::MeshCollider>(object);
    else
        collider = HolviExtension::GetOrAddComponent<engine::MeshCollider>(object);
    HolviExtension::GetOrAddComponent<HolviLevel_Wall>(object);
    HolviExtension::GetOrAddComponent<render::MeshRenderer>(object)->SetSharedMaterial(mat);

    auto& channel = pair.sm->GetChannel(0);
    channel.autoCount = true;
    // Taking out the mesh of the previous build keeps repeated builds from adding one more mesh to
    // the channel each time.
    if (channel.GetMeshCount() > 0) channel.RemoveMesh(0);
    channel.AddMesh(mesh);
    // Shifts the profile by half its width and lifts it by half its height. A scaler of (0.4, 0.6,
    // 1) gives the offset (-0.2, 0.3, 0).
    channel.offset = {-0.5f * pair.scaler.x, 0.5f * pair.scaler.y, 0};
    channel.scale = pair.scaler;
    pair.sm->Rebuild();
    if (collider) SetColliderMesh(*collider, pair.sm->GetMesh().get(), phyMat);
}

// Builds one child object per segment, each with its own mesh, renderer and collider. Existing
// children are reused in order, and pair.filters and pair.renders are refilled to match the
// segments.
void HolviLevelCSV::GeneratePolyline(SplineComputerPair& pair) {
    auto& sc = *pair.sc;
    auto& object = sc.Owner();
    StripBuiltComponents(object);
    pair.filters.clear();
    pair.renders.clear();

    const std::vector<spline::SplinePoint> points = sc.GetPoints(spline::Space::World);
    const int count = int(points.size());
    const bool closed = sc.IsClosed();
    // Four points give 3 segments when open and 4 when closed. With no points the open case would
    // be -1, which max turns into 0.
    const int n = std::max(0, closed ? count : count - 1);

    std::vector<engine::ObjectHandle> children = Descendants(object);
    // Descendants at every depth count here, not just direct children. With 2 of them and n = 4,
    // part-2 and part-3 are created; with 6, the last two are destroyed.
    if (int(children.size()) != n) {
        engine::Log::Info("子物体数量 " + std::to_string(children.size()) + " 与期望数量 " +
                          std::to_string(n) + " 不一致，请在片段预制体上操作，否则删除时会报错");
        for (int i = int(children.size()); i < n; ++i) {
            auto child = engine::SceneObject::Create("part-" + std::to_string(i));
            child->SetParent(object.Self(), false);
        }
        for (int i = n; i < int(children.size()); ++i) DestroyObject(children[size_t(i)]);
        // Collected again so that the list includes the new parts and leaves out those being
        // destroyed.
        children = Descendants(object);
    }

    // Points are read in world space and converted to the builder's local space, not that of the
    // spline's object.
    const auto local = [&](int i) {
        return GetTransform().InverseTransformPoint(points[size_t(i)].position);
    };
    for (int i = 0; i < n && i < int(children.size()); ++i) {
        const bool closing = closed && i == count - 1;
        const Vector3 p2 = local(i);
        const Vector3 p3 = local(closing ? 0 : i + 1);
        // p1 and p4 are the points before and after the segment p2-p3 and stay empty at the ends
        // of an open line. In a closed loop of 4 points, segment 3 gets p1 = point 2, p2 = point
        // 3, p3 = point 0 and p4 = point 1, while segment 0 takes point 3 as p1.
        std::optional<Vector3> p1, p4;
        if (i > 0)
            p1 = local(i - 1);
        else if (closed)
            p1 = local(count - 1);
        // The remainder keeps a closed loop of a single point in range, as 1 % 1 is 0.
        if (closing)
            p4 = local(1 % count);
        else if (i + 2 < count)
            p4 = local(i + 2);
        else if (closed)
            p4 = local(0);

        render::MeshPtr segment =
            GenerateLinearMeshTest::GenerateTest(p1, p2, p3, p4, pair.scaler.x, pair.scaler.y);
        auto& child = *children[size_t(i)];
        auto filter = HolviExtension::GetOrAddComponent<render::MeshFilter>(child);
        filter->sharedMesh = segment;
        auto renderer = HolviExtension::GetOrAddComponent<render::MeshRenderer>(child);
        renderer->SetSharedMaterial(mat);
        SetColliderMesh(*HolviExtension::GetOrAddComponent<engine::MeshCollider>(child),
                        segment.get(), phyMat);
        HolviExtension::GetOrAddComponent<HolviLevel_Wall>(child);
        child.SetLayer(kWallLayer);
        pair.filters.push_back(filter);
        pair.renders.push_back(renderer);
    }
}

// Replaces the spline's children with one box per polygon edge. With onlyWall the boxes are made
// whatever isWall() says, lose their visible parts and are not recorded in the pair; otherwise
// they are built only for isWall() pairs, and their renderers and filters are recorded.
void HolviLevelCSV::GenerateCubeCore(SplineComputerPair& pair, bool onlyWall) {
    if (!pair.sc) return;
    auto& object = pair.sc->Owner();
    for (auto& child : object.Children()) DestroyObject(child);
    for (auto& filter : pair.filters)
        if (filter) DestroyObject(filter->OwnerHandle());
    // By this point the old pieces are on their way out, so the lists are emptied even when
    // nothing replaces them.
    if (!pair.isWall() && !onlyWall) {
        pair.filters.clear();
        pair.renders.clear();
        return;
    }
    pair.filters.clear();
    pair.renders.clear();
    if (!meshPrefab) return;

    const std::vector<spline::SplinePoint> points = pair.sc->GetPoints(spline::Space::World);
    const size_t count = points.size();
    for (size_t i = 0; i < count; ++i) {
        const Vector3 a = points[i].position;
        // The remainder joins the last point to the first whether or not the spline is closed: 4
        // points give 4 walls, the last from point 3 to point 0.
        const Vector3 b = points[(i + 1) % count].position;
        auto wall = engine::Instantiate(meshPrefab, object.Self());
        auto& w = wall->Owner();
        w.SetActive(true);
        w.GetTransform().SetLocalPosition(GetTransform().InverseTransformPoint((a + b) * 0.5f));
        w.GetTransform().SetLocalRotation(TurnXOnto(b - a));
        // The length gains scaler.x at both ends, so neighbouring boxes overlap at the corners. An
        // edge 3 long with scaler.x 0.4 gets an x scale of 3.8; scaler.y sets the height and
        // scaler.x also the thickness.
        w.GetTransform().SetLocalScale(
            {(b - a).Magnitude() + 2 * pair.scaler.x, pair.scaler.y, pair.scaler.x});
        if (onlyWall) {
            HolviExtension::GetOrAddComponent<TamskG::MonoFunc::TamskFunc_OnCollideEnter>(w);
            HolviExtension::GetAndDestroComponent<render::MeshRenderer>(w);
            HolviExtension::GetAndDestroComponent<render::MeshFilter>(w);
            HolviExtension::GetAndDestroComponent<HolviLevel_Wall>(w);
        } else {
            pair.renders.push_back(w.GetComponent<render::MeshRenderer>());
            pair.filters.push_back(w.GetComponent<render::MeshFilter>());
        }
    }
}

namespace HolviLevelCSVEditor {

namespace {
// Destroys the spline's object but keeps the pair's size and mode settings, so UpdateSC can give
// the pair another spline.
void ForgetSpline(SplineComputerPair& pair) {
    if (pair.sc) DestroyObject(pair.sc->OwnerHandle());
    pair.sc.Reset();
    pair.sm.Reset();
}
}  // namespace

// Swaps in new splines while keeping settings by position. With 2 pairs and 3 splines, the first
// two pairs keep their scaler and the third gets the default; surplus pairs are cut off. The
// builder's current splines are destroyed first, so they must not be among those passed in.
void UpdateSC(HolviLevelCSV& builder,
              const std::vector<engine::Handle<spline::SplineComputer>>& splines) {
    for (auto& pair : builder.scpList) ForgetSpline(pair);
    while (builder.scpList.size() < splines.size()) {
        SplineComputerPair pair;
        pair.sampleMode = spline::SampleMode::Uniform;
        pair.scaler = builder.defaultScaler;
        builder.scpList.push_back(pair);
    }
    builder.scpList.resize(splines.size());
    for (size_t i = 0; i < splines.size(); ++i) {
        // An empty entry leaves its pair without a spline, and GenerateCore passes over such
        // pairs.
        if (!splines[i]) continue;
        // Parented before the build, since the geometry is worked out relative to the builder.
        splines[i]->Owner().SetParent(builder.OwnerHandle());
        builder.scpList[i].sc = splines[i];
        builder.GenerateCore(builder.scpList[i]);
    }
}

// Unlike UpdateSC, this also discards the settings held in the pairs.
void ClearSC(HolviLevelCSV& builder) {
    for (auto& pair : builder.scpList) ForgetSpline(pair);
    builder.scpList.clear();
}

// Copies sample mode and scale from the built splines back into the pairs; SetScalers goes the
// other way.
void GetScalers(HolviLevelCSV& builder) {
    for (auto& pair : builder.scpList) {
        if (!pair.sc) continue;
        pair.sampleMode = pair.sc->GetSampleMode();
        if (pair.isWall()) continue;
        // A pair not yet built is built first. Linear splines still have no SplineMesh afterwards,
        // so their scaler stays as it was.
        if (!pair.sm) builder.GenerateCore(pair);
        if (pair.sm) pair.scaler = pair.sm->GetChannel(0).scale;
    }
}

void SetScalers(HolviLevelCSV& builder) {
    for (auto& pair : builder.scpList) {
        if (!pair.sc) continue;
        pair.sc->SetSampleMode(pair.sampleMode);
        if (pair.isWall() || !pair.sm) continue;
        pair.sm->GetChannel(0).scale = pair.scaler;
        // The spline comes before the mesh that follows it, and the collider last, because it
        // copies the mesh's result.
        pair.sc->Rebuild();
        pair.sm->Rebuild();
        if (auto collider = pair.sc->GetComponent<engine::MeshCollider>())
            SetColliderMesh(*collider, pair.sm->GetMesh().get(), builder.phyMat);
    }
}

void SetNormalFaceUp(HolviLevelCSV& builder) {
    for (auto& pair : builder.scpList) {
        if (!pair.sc || pair.isWall()) continue;
        for (int i = 0; i < pair.sc->PointCount(); ++i)
            pair.sc->SetPointNormal(i, Vector3::Up(), spline::Space::World);
    }
}

void RemoveLastOnImport(HolviLevelCSV& builder) {
    SetNormalFaceUp(builder);
}

}  // namespace HolviLevelCSVEditor

}  // namespace CasualGame::Holvi

// SplineMesh: repeats each channel's meshes along the spline and writes the joined mesh.
#include "spline/spline_mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/scene_object.h"
#include "engine/transform.h"
#include "spline/spline_computer.h"

namespace spline {

using engine::Vector3;

// Bends copies of source meshes along a spline and joins them into one mesh in the object's local
// space. Channels hold the meshes and settings; Rebuild reads them together with the spline found
// on the same object, places each vertex in the curve's frame at a percentage taken from its z,
// and appends it to the result. Changing a channel has no effect on the result until Rebuild runs.
render::MeshPtr SplineMesh::Channel::GetMesh(int index) const {
    if (index < 0 || index >= GetMeshCount()) return nullptr;
    return meshes_[size_t(index)];
}

void SplineMesh::Channel::AddMesh(render::MeshPtr mesh) {
    // Null meshes are dropped here, so Rebuild can dereference the entries.
    if (mesh) meshes_.push_back(std::move(mesh));
}

void SplineMesh::Channel::RemoveMesh(int index) {
    if (index < 0 || index >= GetMeshCount()) return;
    meshes_.erase(meshes_.begin() + index);
}

SplineMesh::Channel& SplineMesh::GetChannel(int index) {
    if (index < 0) index = 0;
    // Growing may move the channels, so references from earlier calls can become invalid.
    if (size_t(index) >= channels_.size()) channels_.resize(size_t(index) + 1);
    return channels_[size_t(index)];
}

namespace {

Vector3 Unit(Vector3 v, Vector3 fallback) {
    float m = v.Magnitude();
    return m > 1e-6f ? v / m : fallback;
}

}  // namespace

void SplineMesh::Rebuild() {
    if (!result_) result_ = std::make_shared<render::Mesh>(Owner().Name() + " extruded");
    // The same mesh object is cleared and refilled, so pointers obtained from GetMesh keep seeing
    // the latest result.
    result_->Clear();
    auto filter = Owner().GetComponent<render::MeshFilter>();
    if (!filter) filter = Owner().AddComponent<render::MeshFilter>();
    filter->sharedMesh = result_;

    auto sc = Owner().GetComponent<SplineComputer>();
    if (!sc || sc->PointCount() == 0) return;
    const auto& tr = GetTransform();
    const double length = sc->CalculateLength();
    std::vector<int> triangles;
    for (const auto& ch : channels_) {
        if (ch.meshes_.empty()) continue;
        // Repetition length from the first mesh's depth along z.
        float minZ = std::numeric_limits<float>::max(), maxZ = -minZ;
        for (const auto& v : ch.meshes_[0]->vertices) {
            minZ = std::min(minZ, v.z);
            maxZ = std::max(maxZ, v.z);
        }
        const float depth = ch.meshes_[0]->vertices.empty() ? 0 : (maxZ - minZ) * ch.scale.z;
        int count = std::max(1, ch.count);
        // Rounds to a whole number of repetitions: a length of 10 and a depth of 4 give
        // lround(2.5) = 3, each squeezed to fit. A flat mesh counts once.
        if (ch.autoCount) count = depth > 1e-6f ? std::max(1, int(std::lround(length / depth))) : 1;
        for (int r = 0; r < count; ++r) {
            const auto& src = *ch.meshes_[size_t(r) % ch.meshes_.size()];
            float lo = std::numeric_limits<float>::max(), hi = -lo;
            for (const auto& v : src.vertices) {
                lo = std::min(lo, v.z);
                hi = std::max(hi, v.z);
            }
            const int base = result_->VertexCount();
            for (size_t i = 0; i < src.vertices.size(); ++i) {
                const Vector3 v = src.vertices[i];
                // Maps the mesh's own z range to 0..1, so in repetition 1 of 4 a vertex halfway
                // along is evaluated at (1 + 0.5) / 4 = 0.375.
                float zf = hi - lo > 1e-6f ? (v.z - lo) / (hi - lo) : 0;
                SplineSample s = sc->Evaluate((r + zf) / double(count));
                Vector3 right = Unit(Vector3::Cross(s.up, s.forward), Vector3::Right());
                // Crossing again makes up perpendicular to forward, which the interpolated normal
                // need not be.
                Vector3 up = Vector3::Cross(s.forward, right);
                Vector3 world = s.position + right * (v.x * ch.scale.x + ch.offset.x) +
                                up * (v.y * ch.scale.y + ch.offset.y) + s.forward * ch.offset.z;
                result_->vertices.push_back(tr.InverseTransformPoint(world));
                if (i < src.normals.size()) {
                    const Vector3 n = src.normals[i];
                    result_->normals.push_back(tr.InverseTransformDirection(
                        Unit(right * n.x + up * n.y + s.forward * n.z, Vector3::Up())));
                }
                if (i < src.uv.size()) result_->uv.push_back(src.uv[i]);
            }
            for (int t : src.Triangles()) triangles.push_back(base + t);
        }
    }
    // Attribute arrays must match the vertices one to one, so a single source without normals or
    // uv drops that attribute for the whole result.
    if (result_->normals.size() != result_->vertices.size()) result_->normals.clear();
    if (result_->uv.size() != result_->vertices.size()) result_->uv.clear();
    result_->SetTriangles(std::move(triangles));
    result_->RecalculateBounds();
}

}  // namespace spline

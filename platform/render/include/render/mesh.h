// Mesh: vertices, triangles (index triples), normals, uvs and colours, with its bounds.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/asset_object.h"
#include "engine/bounds.h"
#include "engine/component.h"
#include "engine/math.h"

namespace render {

class Mesh : public engine::AssetObject {
public:
    explicit Mesh(std::string name = {}) : AssetObject(std::move(name)) {}

    std::vector<engine::Vector3> vertices;
    std::vector<engine::Vector3> normals;
    std::vector<engine::Vector2> uv;
    std::vector<engine::Color> colors;

    const std::vector<int>& Triangles() const { return triangles_; }
    // Throws std::invalid_argument when the count is no multiple of 3 or an index is outside
    // the vertices; the triangles are unchanged then.
    void SetTriangles(std::vector<int> triangles);
    int VertexCount() const { return int(vertices.size()); }
    const engine::Bounds& GetBounds() const { return bounds_; }
    // Bounds around the vertices (empty at the origin without vertices).
    void RecalculateBounds();
    void Clear();

protected:
    std::shared_ptr<engine::AssetObject> CloneAsset() const override;

private:
    std::vector<int> triangles_;
    engine::Bounds bounds_;
};

using MeshPtr = std::shared_ptr<Mesh>;

class MeshFilter : public engine::Component {
public:
    MeshPtr sharedMesh;
};

}  // namespace render

// SplineMesh: extrudes meshes along the SplineComputer of its object into the object's
// MeshFilter; each channel repeats its meshes, with an offset and a scale, along the curve.
#pragma once

#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "render/mesh.h"

namespace spline {

class SplineComputer;

class SplineMesh : public engine::Component {
public:
    // Source meshes run along their z axis; x is across the spline, y along its normal.
    class Channel {
    public:
        bool autoCount = false;
        int count = 1;  // repetitions when autoCount is off (at least 1)
        engine::Vector3 offset;
        engine::Vector3 scale{1, 1, 1};

        int GetMeshCount() const { return int(meshes_.size()); }
        render::MeshPtr GetMesh(int index) const;
        void AddMesh(render::MeshPtr mesh);
        // Out-of-range indices are ignored.
        void RemoveMesh(int index);

    private:
        friend class SplineMesh;
        std::vector<render::MeshPtr> meshes_;
    };

    int GetChannelCount() const { return int(channels_.size()); }
    // Grows the channel list as needed.
    Channel& GetChannel(int index);
    // The extruded mesh, in the object's local space (also set on its MeshFilter).
    render::MeshPtr GetMesh() const { return result_; }
    // Rebuilds the extruded mesh; no spline or no points leaves an empty mesh.
    void Rebuild();

private:
    std::vector<Channel> channels_;
    render::MeshPtr result_;
};

}  // namespace spline

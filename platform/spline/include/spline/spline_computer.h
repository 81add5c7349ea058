// SplineComputer: a curve through points (position, normal) kept on a scene object, evaluated
// by percentage, with its sampled length cache rebuilt on change unless updates are off.
#pragma once

#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace spline {

enum class SplineType { CatmullRom = 0, BSpline = 1, Bezier = 2, Linear = 3 };
// Default: percent runs evenly over the segments; Uniform: percent is the share of the length;
// Optimized: like Default, with nearly straight runs of samples merged in the cache.
enum class SampleMode { Default = 0, Uniform = 1, Optimized = 2 };
// None stops the automatic rebuild; the cache then changes only on Rebuild().
enum class UpdateMode { Update = 0, FixedUpdate = 1, LateUpdate = 2, AllUpdate = 3, None = 4 };
enum class Space { World, Local };

// A control point. Bezier segments run from position via tangent2 to the next point's tangent
// and position; the other types ignore the tangents.
struct SplinePoint {
    engine::Vector3 position;
    engine::Vector3 normal{0, 1, 0};
    engine::Vector3 tangent;
    engine::Vector3 tangent2;
};

struct SplineSample {
    engine::Vector3 position;  // world space
    engine::Vector3 forward;   // unit direction of travel
    engine::Vector3 up;        // unit normal, interpolated between the points
    double percent = 0;
};

class SplineComputer : public engine::Component {
public:
    SplineType type = SplineType::CatmullRom;
    // Samples per segment of the cache (at least 1).
    int sampleRate = 10;

    SampleMode GetSampleMode() const { return sampleMode_; }
    void SetSampleMode(SampleMode mode);
    UpdateMode GetUpdateMode() const { return updateMode_; }
    void SetUpdateMode(UpdateMode mode) { updateMode_ = mode; }

    int PointCount() const { return int(points_.size()); }
    // Points are stored in the object's local space.
    std::vector<SplinePoint> GetPoints(Space space = Space::World) const;
    SplinePoint GetPoint(int index, Space space = Space::World) const;
    void SetPoints(std::vector<SplinePoint> points, Space space = Space::World);
    void SetPoint(int index, SplinePoint point, Space space = Space::World);
    void SetPointNormal(int index, engine::Vector3 normal, Space space = Space::World);

    bool IsClosed() const { return closed_; }
    // Joins the last point back to the first; needs at least three points (else no change).
    void Close();
    // Opens a closed spline at its first point.
    void Break();

    int SegmentCount() const;
    // Position and frame at a percentage 0..1 (clamped), from the points directly; the
    // sample mode decides how the percentage maps onto the segments (cache used for Uniform).
    SplineSample Evaluate(double percent) const;
    engine::Vector3 EvaluatePosition(double percent) const { return Evaluate(percent).position; }
    // Length along the cached samples between two percentages (order does not matter).
    double CalculateLength(double from = 0.0, double to = 1.0) const;
    // Samples of the cache, evenly spread over the percentage range.
    const std::vector<SplineSample>& Samples() const;
    void Rebuild();
    // The cache no longer matches the points (updates off and something changed).
    bool IsDirty() const { return dirty_; }
    // Bumps on every rebuild; users such as the mesh extruder compare it.
    unsigned Revision() const { return revision_; }

private:
    void Changed();
    double SegmentParameter(double percent) const;  // percent -> global segment parameter
    SplineSample EvaluateParameter(double u) const;
    engine::Vector3 PositionAt(int segment, float t) const;
    const SplinePoint& Wrap(int index) const;

    std::vector<SplinePoint> points_;
    SampleMode sampleMode_ = SampleMode::Default;
    UpdateMode updateMode_ = UpdateMode::Update;
    bool closed_ = false;
    bool dirty_ = false;
    unsigned revision_ = 0;
    // Cache: fine samples with cumulative lengths, world space.
    std::vector<SplineSample> samples_;
    std::vector<double> cumulative_;
    std::vector<double> params_;
};

}  // namespace spline

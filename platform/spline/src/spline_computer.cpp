// SplineComputer: curve evaluation per type, percentage mapping and the sampled length cache.
#include "spline/spline_computer.h"

#include <algorithm>
#include <cmath>

#include "engine/transform.h"

namespace spline {

using engine::Vector3;

namespace {

// Evaluates a curve through control points kept in the object's local space and returns samples in
// world space. A percentage from 0 to 1 becomes a segment parameter u, whose whole part picks the
// segment and whose fraction is the position within it. Edits that take effect end in Changed,
// which rebuilds the cached length table and samples at once or marks them dirty until Rebuild is
// called. Evaluation reads the points directly, while lengths, the sample list and the uniform
// mapping rely on that cache.
constexpr int kFineSteps = 64;  // length-cache subdivisions per segment

Vector3 Lerp(Vector3 a, Vector3 b, float t) {
    return a + (b - a) * t;
}

Vector3 UnitOr(Vector3 v, Vector3 fallback) {
    float m = v.Magnitude();
    return m > 1e-6f ? v / m : fallback;
}

}  // namespace

void SplineComputer::SetSampleMode(SampleMode mode) {
    if (mode == sampleMode_) return;
    sampleMode_ = mode;
    Changed();
}

std::vector<SplinePoint> SplineComputer::GetPoints(Space space) const {
    std::vector<SplinePoint> out;
    out.reserve(points_.size());
    for (int i = 0; i < PointCount(); ++i) out.push_back(GetPoint(i, space));
    return out;
}

SplinePoint SplineComputer::GetPoint(int index, Space space) const {
    // Throws std::out_of_range for a bad index; a negative one becomes a huge size_t and throws as
    // well.
    SplinePoint p = points_.at(size_t(index));
    if (space == Space::World) {
        const auto& tr = GetTransform();
        p.position = tr.TransformPoint(p.position);
        // Tangents are handle positions, not offsets, so they go through the point transform like
        // the position.
        p.tangent = tr.TransformPoint(p.tangent);
        p.tangent2 = tr.TransformPoint(p.tangent2);
        p.normal = tr.TransformDirection(p.normal);
    }
    return p;
}

void SplineComputer::SetPoints(std::vector<SplinePoint> points, Space space) {
    if (space == Space::World) {
        const auto& tr = GetTransform();
        for (auto& p : points) {
            p.position = tr.InverseTransformPoint(p.position);
            p.tangent = tr.InverseTransformPoint(p.tangent);
            p.tangent2 = tr.InverseTransformPoint(p.tangent2);
            p.normal = tr.InverseTransformDirection(p.normal);
        }
    }
    points_ = std::move(points);
    // A loop needs three points, so a shorter list opens the curve; a longer one keeps the closed
    // state it had.
    if (points_.size() < 3) closed_ = false;
    Changed();
}

// A negative index is ignored, while one past the end grows the list, filling the gap with copies
// of the last point: with 2 points, index 4 gives 5 points, where 2 and 3 repeat point 1.
void SplineComputer::SetPoint(int index, SplinePoint point, Space space) {
    if (index < 0) return;
    if (size_t(index) >= points_.size()) {
        auto all = GetPoints(Space::Local);
        all.resize(size_t(index) + 1, all.empty() ? SplinePoint{} : all.back());
        points_ = std::move(all);
    }
    if (space == Space::World) {
        const auto& tr = GetTransform();
        point.position = tr.InverseTransformPoint(point.position);
        point.tangent = tr.InverseTransformPoint(point.tangent);
        point.tangent2 = tr.InverseTransformPoint(point.tangent2);
        point.normal = tr.InverseTransformDirection(point.normal);
    }
    points_[size_t(index)] = point;
    Changed();
}

void SplineComputer::SetPointNormal(int index, Vector3 normal, Space space) {
    if (index < 0 || size_t(index) >= points_.size()) return;
    points_[size_t(index)].normal =
        space == Space::World ? GetTransform().InverseTransformDirection(normal) : normal;
    Changed();
}

void SplineComputer::Close() {
    if (closed_ || points_.size() < 3) return;
    closed_ = true;
    Changed();
}

void SplineComputer::Break() {
    if (!closed_) return;
    closed_ = false;
    Changed();
}

int SplineComputer::SegmentCount() const {
    int n = PointCount();
    if (n < 2) return 0;
    return closed_ ? n : n - 1;
}

// Lets the curve formulas ask for neighbours beyond the ends. With 4 points, index -1 gives point
// 3 when closed and point 0 when open. The list must not be empty.
const SplinePoint& SplineComputer::Wrap(int index) const {
    int n = PointCount();
    if (closed_) return points_[size_t(((index % n) + n) % n)];
    return points_[size_t(std::clamp(index, 0, n - 1))];
}

Vector3 SplineComputer::PositionAt(int s, float t) const {
    const Vector3 p1 = Wrap(s).position, p2 = Wrap(s + 1).position;
    switch (type) {
        case SplineType::Linear:
            return Lerp(p1, p2, t);
        case SplineType::Bezier: {
            const Vector3 c1 = Wrap(s).tangent2, c2 = Wrap(s + 1).tangent;
            float u = 1 - t;
            return p1 * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) +
                   p2 * (t * t * t);
        }
        case SplineType::BSpline: {
            const Vector3 p0 = Wrap(s - 1).position, p3 = Wrap(s + 2).position;
            float t2 = t * t, t3 = t2 * t;
            // The weights sum to 1, but the curve only approximates its points: at t = 0 they are
            // 1/6, 4/6, 1/6 and 0.
            float b0 = (1 - t) * (1 - t) * (1 - t) / 6;
            float b1 = (3 * t3 - 6 * t2 + 4) / 6;
            float b2 = (-3 * t3 + 3 * t2 + 3 * t + 1) / 6;
            float b3 = t3 / 6;
            return p0 * b0 + p1 * b1 + p2 * b2 + p3 * b3;
        }
        case SplineType::CatmullRom:
        default: {
            const Vector3 p0 = Wrap(s - 1).position, p3 = Wrap(s + 2).position;
            float t2 = t * t, t3 = t2 * t;
            return (p1 * 2 + (p2 - p0) * t + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * t2 +
                    (p1 * 3 - p0 - p2 * 3 + p3) * t3) *
                   0.5f;
        }
    }
}

SplineSample SplineComputer::EvaluateParameter(double u) const {
    SplineSample out;
    const int segs = SegmentCount();
    if (points_.empty()) return out;
    const auto& tr = GetTransform();
    if (segs == 0) {
        out.position = tr.TransformPoint(points_[0].position);
        out.up = UnitOr(tr.TransformDirection(points_[0].normal), Vector3::Up());
        out.forward = Vector3::Forward();
        return out;
    }
    u = std::clamp(u, 0.0, double(segs));
    // The end of the curve belongs to the last segment, so with 3 segments u = 3 gives s = 2 and t
    // = 1.
    int s = std::min(int(u), segs - 1);
    float t = float(u - s);
    Vector3 local = PositionAt(s, t);
    constexpr float h = 1e-3f;
    // The direction is a finite difference that stays inside the segment: central in the middle,
    // one-sided near the ends, where one probe is replaced by the point itself.
    Vector3 ahead = t + h <= 1 ? PositionAt(s, t + h) : local;
    Vector3 behind = t - h >= 0 ? PositionAt(s, t - h) : local;
    out.position = tr.TransformPoint(local);
    out.forward = UnitOr(tr.TransformDirection(ahead - behind), Vector3::Forward());
    out.up =
        UnitOr(tr.TransformDirection(Lerp(Wrap(s).normal, Wrap(s + 1).normal, t)), Vector3::Up());
    out.percent = u / segs;
    return out;
}

double SplineComputer::SegmentParameter(double percent) const {
    const int segs = SegmentCount();
    percent = std::clamp(percent, 0.0, 1.0);
    // Only uniform mode with a measured, non-zero length goes through the table; otherwise each
    // segment takes an equal share of the percentage.
    if (sampleMode_ != SampleMode::Uniform || cumulative_.size() < 2 || cumulative_.back() <= 0)
        return percent * segs;
    double target = percent * cumulative_.back();
    // Finds the first entry at or beyond the target length and interpolates from the one before.
    // With segments of length 1 and 9, 50 percent gives target 5, between 4.9375 and 5.078, so u
    // is about 1.444.
    auto it = std::lower_bound(cumulative_.begin(), cumulative_.end(), target);
    if (it == cumulative_.begin()) return 0;
    if (it == cumulative_.end()) return params_.back();
    size_t i = size_t(it - cumulative_.begin());
    double span = cumulative_[i] - cumulative_[i - 1];
    double f = span > 0 ? (target - cumulative_[i - 1]) / span : 0;
    return params_[i - 1] + (params_[i] - params_[i - 1]) * f;
}

SplineSample SplineComputer::Evaluate(double percent) const {
    percent = std::clamp(percent, 0.0, 1.0);
    SplineSample s = EvaluateParameter(SegmentParameter(percent));
    // EvaluateParameter stored u / segs, which differs from the requested percentage in uniform
    // mode, so the request is written back.
    s.percent = percent;
    return s;
}

double SplineComputer::CalculateLength(double from, double to) const {
    if (cumulative_.size() < 2) return 0;
    if (from > to) std::swap(from, to);
    auto lengthAt = [&](double percent) {
        percent = std::clamp(percent, 0.0, 1.0);
        if (sampleMode_ == SampleMode::Uniform) return percent * cumulative_.back();
        double u = percent * (params_.back());
        // Table entries are 1/64 of a segment apart, so u converts straight to an index. The cap
        // below keeps i + 1 valid at 100 percent, where f becomes 1.
        double pos = u * kFineSteps;
        size_t i = std::min(size_t(pos), cumulative_.size() - 2);
        double f = pos - double(i);
        return cumulative_[i] + (cumulative_[i + 1] - cumulative_[i]) * f;
    };
    return lengthAt(to) - lengthAt(from);
}

const std::vector<SplineSample>& SplineComputer::Samples() const {
    return samples_;
}

void SplineComputer::Changed() {
    if (updateMode_ == UpdateMode::None)
        dirty_ = true;
    else
        Rebuild();
}

void SplineComputer::Rebuild() {
    dirty_ = false;
    ++revision_;
    params_.clear();
    cumulative_.clear();
    samples_.clear();
    const int segs = SegmentCount();
    if (segs == 0) {
        // A single point yields one sample and an empty length table, for which CalculateLength
        // returns 0.
        if (!points_.empty()) samples_.push_back(EvaluateParameter(0));
        return;
    }
    const int fine = segs * kFineSteps;
    Vector3 prev = EvaluateParameter(0).position;
    double total = 0;
    for (int i = 0; i <= fine; ++i) {
        double u = double(i) / kFineSteps;
        Vector3 p = EvaluateParameter(u).position;
        total += (p - prev).Magnitude();
        prev = p;
        params_.push_back(u);
        cumulative_.push_back(total);
    }
    const int count = segs * std::max(1, sampleRate);
    // Must follow the length table, because in uniform mode Evaluate maps through it.
    for (int i = 0; i <= count; ++i) samples_.push_back(Evaluate(double(i) / count));
    if (sampleMode_ == SampleMode::Optimized && samples_.size() > 2) {
        // Drop inner samples where the direction hardly turns.
        std::vector<SplineSample> kept{samples_.front()};
        for (size_t i = 1; i + 1 < samples_.size(); ++i) {
            Vector3 a = UnitOr(samples_[i].position - kept.back().position, Vector3::Zero());
            Vector3 b = UnitOr(samples_[i + 1].position - samples_[i].position, Vector3::Zero());
            // 0.9999 is the cosine of about 0.8 degrees. Both checks start from the last kept
            // sample, so a slow turn or twist adds up until a sample is kept. Coinciding samples
            // give a dot product of 0 and are kept.
            if (Vector3::Dot(a, b) < 0.9999f ||
                Vector3::Dot(samples_[i].up, kept.back().up) < 0.9999f)
                kept.push_back(samples_[i]);
        }
        kept.push_back(samples_.back());
        samples_ = std::move(kept);
    }
}

}  // namespace spline

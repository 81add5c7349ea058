// Rect and Bounds operations.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/bounds.h"
#include "engine/rect.h"

namespace engine {

// Answers point, box and ray queries on axis-aligned shapes, with points on a border counted as
// inside. The Bounds methods work on the corners from Min() and Max(), and growing a box writes
// new corners back through SetMinMax. Encapsulating a box adds its two corners as points, and
// SqrDistance builds on ClosestPoint, so it is 0 inside. A rect axis of size 0 normalizes to 0
// instead of dividing by zero.
Vector2 Rect::PointToNormalized(Vector2 p) const {
    auto norm = [](float v, float origin, float size) {
        return size != 0 ? std::clamp((v - origin) / size, 0.0f, 1.0f) : 0.0f;
    };
    return {norm(p.x, x, width), norm(p.y, y, height)};
}

bool Bounds::Contains(Vector3 p) const {
    Vector3 lo = Min(), hi = Max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

bool Bounds::Intersects(const Bounds& o) const {
    Vector3 a0 = Min(), a1 = Max(), b0 = o.Min(), b1 = o.Max();
    return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z &&
           a1.z >= b0.z;
}

void Bounds::Encapsulate(Vector3 p) {
    Vector3 lo = Min(), hi = Max();
    SetMinMax({std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)},
              {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)});
}

void Bounds::Encapsulate(const Bounds& o) {
    Encapsulate(o.Min());
    Encapsulate(o.Max());
}

Vector3 Bounds::ClosestPoint(Vector3 p) const {
    Vector3 lo = Min(), hi = Max();
    return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y), std::clamp(p.z, lo.z, hi.z)};
}

float Bounds::SqrDistance(Vector3 p) const {
    Vector3 d = p - ClosestPoint(p);
    return Vector3::Dot(d, d);
}

// Narrows the range t0..t1 in which the ray is inside the box, axis by axis, and returns the entry
// parameter, or -1 on a miss. t0 starts at 0, so a box behind the origin misses and an origin
// inside gives 0. The result counts in lengths of direction: box x 2..4, origin x 0, direction (2,
// 0, 0) gives 1.
float Bounds::IntersectRay(Vector3 origin, Vector3 direction) const {
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {direction.x, direction.y, direction.z};
    const Vector3 lo3 = Min(), hi3 = Max();
    const float lo[3] = {lo3.x, lo3.y, lo3.z}, hi[3] = {hi3.x, hi3.y, hi3.z};
    float t0 = 0, t1 = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to these two planes never crosses them, so only the origin's place
        // between them decides; dividing by 0 would give infinities or NaN.
        if (d[i] == 0) {
            if (o[i] < lo[i] || o[i] > hi[i]) return -1;
            continue;
        }
        float a = (lo[i] - o[i]) / d[i], b = (hi[i] - o[i]) / d[i];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return -1;
    }
    return t0;
}

}  // namespace engine

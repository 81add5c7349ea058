// Bounds: an axis-aligned 3D box by centre and extents (half the size).
#pragma once

#include "engine/math.h"

namespace engine {

struct Bounds {
    Vector3 center{};
    Vector3 extents{};
    constexpr Bounds() = default;
    // From the centre and the full size.
    constexpr Bounds(Vector3 c, Vector3 size) : center(c), extents(size * 0.5f) {}
    friend constexpr bool operator==(const Bounds&, const Bounds&) = default;

    constexpr Vector3 Size() const { return extents * 2.0f; }
    constexpr Vector3 Min() const { return center - extents; }
    constexpr Vector3 Max() const { return center + extents; }
    void SetMinMax(Vector3 min, Vector3 max) {
        extents = (max - min) * 0.5f;
        center = min + extents;
    }
    // Faces included.
    bool Contains(Vector3 p) const;
    bool Intersects(const Bounds& o) const;
    // Grows to hold the point or the other box.
    void Encapsulate(Vector3 p);
    void Encapsulate(const Bounds& o);
    // Grows the size by amount on every axis.
    void Expand(float amount) { extents = extents + Vector3::One() * (amount * 0.5f); }
    Vector3 ClosestPoint(Vector3 p) const;
    float SqrDistance(Vector3 p) const;
    // Distance along a unit direction from origin to the box, or a negative value on a miss.
    // Inside the box: 0.
    float IntersectRay(Vector3 origin, Vector3 direction) const;
};

}  // namespace engine

// Polygon outlines: dropping repeated and collinear points, then ear clipping into triangles.
#include <algorithm>
#include <cmath>
#include <string>

#include "world2d.h"

namespace engine {
namespace {

// Turns an outline into convex pieces wound counter-clockwise. The points are first cleaned of
// repeats and collinear corners, refused if fewer than three remain or if edges cross, then put in
// order; a small convex outline comes back whole and others are cut into triangles. The tests rest
// on the sign of this cross product, positive for a left turn, so the winding must be settled
// before the convexity and ear tests run. A refusal returns an empty list and writes its reason
// through error, which must point to a string.
double Cross(Vector2 o, Vector2 a, Vector2 b) {
    return static_cast<double>(a.x - o.x) * (b.y - o.y) -
           static_cast<double>(a.y - o.y) * (b.x - o.x);
}

// Signed area by the shoelace sum: the square (0,0), (1,0), (1,1), (0,1) sums to 2 and gives 1,
// and the same points in reverse give -1. SplitOutline reads the winding from that sign.
double Area(const std::vector<Vector2>& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Vector2& u = p[i];
        const Vector2& v = p[(i + 1) % p.size()];
        a += static_cast<double>(u.x) * v.y - static_cast<double>(v.x) * u.y;
    }
    return a / 2;
}

// Needs a, b, c counter-clockwise. Points on an edge count as inside, so a corner lying on the
// edge of a possible ear blocks it.
bool Inside(Vector2 p, Vector2 a, Vector2 b, Vector2 c) {
    return Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0;
}

// The comparisons are strict: segments that only touch at an end or lie along each other do not
// count as crossing.
bool SegmentsCross(Vector2 a, Vector2 b, Vector2 c, Vector2 d) {
    double d1 = Cross(c, d, a), d2 = Cross(c, d, b), d3 = Cross(a, b, c), d4 = Cross(a, b, d);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

bool SelfIntersecting(const std::vector<Vector2>& p) {
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;  // neighbours through the closing edge
            if (SegmentsCross(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n])) return true;
        }
    return false;
}

}  // namespace

std::vector<std::vector<Vector2>> SplitOutline(const std::vector<Vector2>& outline,
                                               std::string* error) {
    if (outline.size() > Physics2DSettings::kMaxOutlinePoints) {
        *error = "an outline holds at most " +
                 std::to_string(Physics2DSettings::kMaxOutlinePoints) + " points, not " +
                 std::to_string(outline.size());
        return {};
    }
    constexpr float kWeld = 1e-5f;
    std::vector<Vector2> p;
    for (const Vector2& v : outline) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) {
            *error = "an outline point is not a finite number";
            return {};
        }
        if (!p.empty() && (p.back() - v).Magnitude() <= kWeld) continue;
        p.push_back(v);
    }
    while (p.size() > 1 && (p.front() - p.back()).Magnitude() <= kWeld) p.pop_back();
    // Collinear points, repeated until none is left.
    for (bool again = true; again && p.size() >= 3;) {
        again = false;
        for (size_t i = 0; i < p.size() && p.size() >= 3; ++i) {
            Vector2 a = p[(i + p.size() - 1) % p.size()], b = p[i], c = p[(i + 1) % p.size()];
            // The cross product is twice the area of the corner's triangle, and the tolerance
            // grows with the distance between its neighbours. Removing a point gives its
            // neighbours a new corner, so the scan starts over after each removal.
            if (std::fabs(Cross(a, b, c)) <= 1e-9 * (1 + (c - a).Magnitude())) {
                p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
                again = true;
                break;
            }
        }
    }
    if (p.size() < 3) {
        *error = "an outline needs at least 3 distinct points that are not on one line";
        return {};
    }
    if (SelfIntersecting(p)) {
        *error = "the outline crosses itself";
        return {};
    }
    if (Area(p) < 0) std::reverse(p.begin(), p.end());

    bool convex = true;
    for (size_t i = 0; i < p.size() && convex; ++i)
        convex = Cross(p[i], p[(i + 1) % p.size()], p[(i + 2) % p.size()]) > 0;
    // Box2D takes no polygon with more vertices than this, so a larger outline is cut up even when
    // it is convex.
    if (convex && p.size() <= b2_maxPolygonVertices) return {p};

    // Ear clipping.
    std::vector<std::vector<Vector2>> pieces;
    // Each clip takes one corner away, and the last three points form the final triangle: an L of
    // 6 points gives 3 ears and the remainder, 4 triangles.
    std::vector<Vector2> rest = p;
    size_t guard = 0;
    while (rest.size() > 3 && guard++ < rest.size() * rest.size() + 16) {
        bool clipped = false;
        const size_t n = rest.size();
        for (size_t i = 0; i < n; ++i) {
            Vector2 a = rest[(i + n - 1) % n], b = rest[i], c = rest[(i + 1) % n];
            if (Cross(a, b, c) <= 0) continue;  // reflex corner
            bool empty = true;
            for (size_t j = 0; j < n && empty; ++j) {
                if (j == i || j == (i + 1) % n || j == (i + n - 1) % n) continue;
                empty = !Inside(rest[j], a, b, c);
            }
            if (!empty) continue;
            pieces.push_back({a, b, c});
            rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
            break;
        }
        if (!clipped) break;
    }
    if (rest.size() == 3) pieces.push_back(rest);
    return pieces;
}

}  // namespace engine

// Rect: an axis-aligned 2D rectangle by position (its minimum corner) and size.
#pragma once

#include "engine/math.h"

namespace engine {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
    static constexpr Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax) {
        return {xmin, ymin, xmax - xmin, ymax - ymin};
    }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;

    constexpr Vector2 Position() const { return {x, y}; }
    constexpr Vector2 Size() const { return {width, height}; }
    constexpr Vector2 Center() const { return {x + width / 2, y + height / 2}; }
    constexpr float XMin() const { return width < 0 ? x + width : x; }
    constexpr float XMax() const { return width < 0 ? x : x + width; }
    constexpr float YMin() const { return height < 0 ? y + height : y; }
    constexpr float YMax() const { return height < 0 ? y : y + height; }
    constexpr Vector2 Min() const { return {XMin(), YMin()}; }
    constexpr Vector2 Max() const { return {XMax(), YMax()}; }

    // Minimum edges included, maximum edges excluded.
    constexpr bool Contains(Vector2 p) const {
        return p.x >= XMin() && p.x < XMax() && p.y >= YMin() && p.y < YMax();
    }
    constexpr bool Overlaps(const Rect& o) const {
        return o.XMax() > XMin() && o.XMin() < XMax() && o.YMax() > YMin() && o.YMin() < YMax();
    }
    // Normalised position of a point inside the rectangle (0..1 each way, clamped).
    Vector2 PointToNormalized(Vector2 p) const;
    Vector2 NormalizedToPoint(Vector2 n) const { return {x + width * n.x, y + height * n.y}; }
};

}  // namespace engine

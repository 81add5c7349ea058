// For benchmarks and tests that mirror the 2D world on a raw Box2D world: the convex pieces the
// 2D world builds for a polygon outline.
#pragma once

#include <string>
#include <vector>

#include <engine/math.h>

namespace engine::testing {

// The pieces a PolygonCollider2D with this outline (in its own units) is built from; empty with
// *error set when the outline is refused.
std::vector<std::vector<Vector2>> OutlinePieces(const std::vector<Vector2>& outline,
                                                std::string* error = nullptr);

}  // namespace engine::testing

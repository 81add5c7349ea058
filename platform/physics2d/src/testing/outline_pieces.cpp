// The 2D world's convex pieces of an outline, for mirrors on a raw Box2D world.
#include "physics2d/testing/outline_pieces.h"

#include "../world2d.h"

namespace engine::testing {

std::vector<std::vector<Vector2>> OutlinePieces(const std::vector<Vector2>& outline,
                                                std::string* error) {
    std::string ignored;
    return SplitOutline(outline, error ? error : &ignored);
}

}  // namespace engine::testing

// Image stages of the screen effects: where in a camera's render an effect runs. The variants of
// one effect are one template over its copy and its stage.
#pragma once

#include "engine/math.h"

namespace CasualGame::TamskGShared {

// After all geometry.
struct FinalStage {
    static constexpr bool kOpaque = false;
};
// After opaque geometry, before transparent geometry.
struct AfterOpaqueStage {
    static constexpr bool kOpaque = true;
};

// Gamma to linear space, per channel (the sRGB curve).
float GammaToLinear(float value);

}  // namespace CasualGame::TamskGShared

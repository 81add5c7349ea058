// The framework's screen effects and effect adapters, and their registration with the engine.
#pragma once

#include "tamskg/effects/fast_bloom.h"
#include "tamskg/effects/fast_bloom_feedback.h"
#include "tamskg/effects/fast_ssao.h"
#include "tamskg/effects/fog_image_effect.h"
#include "tamskg/effects/fxaa.h"
#include "tamskg/effects/outline_image_effect.h"
#include "tamskg/effects/outline_stand_in.h"
#include "tamskg/effects/set_camera_depth.h"

namespace CasualGame::TamskGShared {

// Registers every effect type of both copies under its dotted name; later calls do nothing.
void RegisterImageEffectTypes();

}  // namespace CasualGame::TamskGShared

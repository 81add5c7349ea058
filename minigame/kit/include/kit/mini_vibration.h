// MiniVibration: the kit's haptics entry point. This build plays nothing: every call returns at
// once without effect.
#pragma once

#include <cstdint>

namespace Drell::MiniGameBase {

class MiniVibration {
public:
    enum class PresetType : int32_t {
        Selection = 0,
        Success = 1,
        Warning = 2,
        Failure = 3,
        LightImpact = 4,
        MediumImpact = 5,
        HeavyImpact = 6,
        RigidImpact = 7,
        SoftImpact = 8,
        None = -1,
    };

    static void PlayEmphasis(float /*amplitude*/, float /*frequency*/) {}
    static void PlayConstant(float /*duration*/, float /*amplitude*/, float /*frequency*/) {}
    static void PlayPreset(PresetType /*presetType*/) {}
};

}  // namespace Drell::MiniGameBase

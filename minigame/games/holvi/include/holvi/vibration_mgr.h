// VibrationMgr: the gate in front of the kit's haptics; nothing plays while switched off or while
// the measured frame rate is below minFps.
#pragma once

#include <cstdint>

#include "kit/mini_vibration.h"
#include "tamskg/tamskg.h"

namespace CasualGame::Holvi {

using HapticType = Drell::MiniGameBase::MiniVibration::PresetType;

class VibrationMgr : public TamskG::TamskMonoSingleton<VibrationMgr> {
public:
    static VibrationMgr* Instance() { return _Instance(); }

    float minFps = 35;
    bool isOn = true;
    engine::Handle<TamskG::FpsMgr> _fpsMgr;

    // Each returns whether the gate let the haptic through.
    bool PlayPreset(HapticType presetType);
    bool PlayEmphasis(float strengh, float frequency);
    bool PlayConstant(float strengh, float frequency, float duration);

private:
    // Whether the cached frame-rate manager allows a haptic (none allows it).
    bool RateAllows() const;
};

}  // namespace CasualGame::Holvi

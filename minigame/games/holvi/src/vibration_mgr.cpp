// Haptics gate: switch and frame-rate floor before the kit's haptics.
#include "holvi/vibration_mgr.h"

namespace CasualGame::Holvi {

using Drell::MiniGameBase::MiniVibration;

// Decides whether a haptic request is passed on to MiniVibration. The Play methods return false
// when the switch is off or the frame rate is below minFps, and true once the request is handed
// over. Without a frame-rate manager the rate check passes.
bool VibrationMgr::RateAllows() const {
    return !_fpsMgr || float(_fpsMgr->fps) >= minFps;
}

bool VibrationMgr::PlayPreset(HapticType presetType) {
    if (!isOn) return false;
    // Looked up again on every call, while the two methods below keep a manager once they have it.
    if (TamskG::TamskGame::Instance()) _fpsMgr = TamskG::TamskGame::GetMgr<TamskG::FpsMgr>();
    if (!RateAllows()) return false;
    MiniVibration::PlayPreset(presetType);
    return true;
}

bool VibrationMgr::PlayEmphasis(float strengh, float frequency) {
    if (!isOn) return false;
    if (TamskG::TamskGame::Instance() && !_fpsMgr)
        _fpsMgr = TamskG::TamskGame::GetMgr<TamskG::FpsMgr>();
    if (!RateAllows()) return false;
    MiniVibration::PlayEmphasis(strengh, frequency);
    return true;
}

bool VibrationMgr::PlayConstant(float strengh, float frequency, float duration) {
    if (!isOn) return false;
    if (TamskG::TamskGame::Instance() && !_fpsMgr)
        _fpsMgr = TamskG::TamskGame::GetMgr<TamskG::FpsMgr>();
    if (!RateAllows()) return false;
    // The duration goes first here, unlike in this method's own parameters.
    MiniVibration::PlayConstant(duration, strengh, frequency);
    return true;
}

}  // namespace CasualGame::Holvi

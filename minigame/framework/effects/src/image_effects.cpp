// Registration of the screen effects and adapters of both copies.
#include "tamskg/effects/image_effects.h"

namespace CasualGame::TamskGShared {

// Makes the effect types known to the engine by calling each type's own RegisterType; an effect
// left out here isn't registered by this function.
void RegisterImageEffectTypes() {
    namespace L = lib_Vorlane::ImageEffects;
    // The template effects are given their names here because one RegisterType body serves several
    // types, while a plain class such as FXAA holds its name itself.
    L::FastBloom::RegisterType("CasualGame.lib_Vorlane.ImageEffects.FastBloom");
    L::FastBloom_Opaque::RegisterType("CasualGame.lib_Vorlane.ImageEffects.FastBloom_Opaque");
    L::FastSSAO::RegisterType("CasualGame.lib_Vorlane.ImageEffects.FastSSAO");
    L::FastSSAOO_Transparent::RegisterType(
        "CasualGame.lib_Vorlane.ImageEffects.FastSSAOO_Transparent");
    L::FXAA::RegisterType();
    L::FogImageEffect::RegisterType();
    L::OutlineImageEffect::RegisterType();
    L::SetCameraDepth::RegisterType();
    L::Outline::RegisterType();
    L::OutlineEffect::RegisterType();
    Holvi::FastBloom::RegisterType("CasualGame.Holvi.FastBloom");
    Holvi::FastSSAO::RegisterType("CasualGame.Holvi.FastSSAO");
    Holvi::FastBloomShaker::RegisterType();
}

}  // namespace CasualGame::TamskGShared

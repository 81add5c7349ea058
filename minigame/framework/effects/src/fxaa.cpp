// FXAA: its material values and the blit through all passes.
#include "tamskg/effects/fxaa.h"

#include "engine/log.h"
#include "engine/type_registry.h"
#include "render/graphics.h"

namespace CasualGame::lib_Vorlane::ImageEffects {

// Draws the source through the material and sends Sharpness and Threshold ahead of each blit, so a
// change shows in the next image without any separate update call.
void FXAA::RegisterType() {
    if (engine::TypeRegistry::Find("CasualGame.lib_Vorlane.ImageEffects.FXAA")) return;
    engine::TypeRegistry::Register<FXAA>("CasualGame.lib_Vorlane.ImageEffects.FXAA")
        .Field("material", &FXAA::material)
        .Field("Sharpness", &FXAA::Sharpness)
        .Field("Threshold", &FXAA::Threshold);
}

void FXAA::OnRenderImage(const render::RenderImagePtr& source,
                         const render::RenderImagePtr& destination) {
    // Tested on every image, so the error repeats until a material is set, while the picture still
    // reaches the destination.
    if (!material) {
        engine::Log::Error(Name() + ": FXAA needs a material; the image is copied");
        return render::Graphics::Blit(source, destination);
    }
    material->SetFloat(kSharpness, Sharpness);
    material->SetFloat(kThreshold, Threshold);
    render::Graphics::Blit(source, destination, *material);
}

}  // namespace CasualGame::lib_Vorlane::ImageEffects

// FogImageEffect: lookup textures from the gradients, material values, the blit.
#include "tamskg/effects/fog_image_effect.h"

#include "engine/scene_object.h"
#include "engine/type_registry.h"
#include "render/graphics.h"

namespace CasualGame::lib_Vorlane::ImageEffects {

// Bakes the gradients into lookup textures and sends them with the fog settings to the material,
// while drawing itself is a single blit. Start and OnValidate both go through UpdateMaterial,
// which calls Rebuild once for each gradient. OnRenderImage sends no values, so a field changed
// from code has no effect on the picture until UpdateMaterial runs again.
void FogImageEffect::RegisterType() {
    constexpr const char* kName = "CasualGame.lib_Vorlane.ImageEffects.FogImageEffect";
    if (engine::TypeRegistry::Find(kName)) return;
    engine::TypeRegistry::Register<FogImageEffect>(kName)
        .Field("useDistance", &FogImageEffect::useDistance)
        .Field("near", &FogImageEffect::near)
        .Field("far", &FogImageEffect::far)
        .Field("distanceFogIntensity", &FogImageEffect::distanceFogIntensity)
        .Field("useDistanceFogOnSky", &FogImageEffect::useDistanceFogOnSky)
        .Field("useHeight", &FogImageEffect::useHeight)
        .Field("low", &FogImageEffect::low)
        .Field("high", &FogImageEffect::high)
        .Field("heightFogIntensity", &FogImageEffect::heightFogIntensity)
        .Field("useHeightFogOnSky", &FogImageEffect::useHeightFogOnSky)
        .Field("distanceHeightBlend", &FogImageEffect::distanceHeightBlend)
        .Field("material", &FogImageEffect::material);
}

void FogImageEffect::OnCreated() {
    _camera = GetComponent<render::Camera>();
}

void FogImageEffect::Start() {
    UpdateMaterial();
}

void FogImageEffect::OnValidate() {
    UpdateMaterial();
}

render::Texture2DPtr FogImageEffect::Rebuild(render::Texture2DPtr& previous,
                                             const std::optional<engine::Gradient>& gradient,
                                             const char* name) {
    // Without a gradient the texture built earlier, if there is one, stays in use and is bound
    // again.
    if (!gradient) return previous;
    // The material may still refer to the old texture at this point; UpdateMaterial binds the
    // returned one straight afterwards.
    if (previous) engine::Destroy(previous);
    auto lut = std::make_shared<render::Texture2D>(kLutWidth, 1, name);
    lut->mipChain = false;
    // Clamping keeps bilinear filtering at one end of the gradient from mixing in the colour of
    // the other end.
    lut->wrapMode = render::WrapMode::Clamp;
    lut->filterMode = render::FilterMode::Bilinear;
    // Dividing by 255, the last index, makes the pixels span the whole gradient: pixel 0 reads 0,
    // pixel 51 reads 0.2 and pixel 255 reads 1. The divisor has to follow kLutWidth if that
    // changes.
    for (int i = 0; i < kLutWidth; ++i) lut->SetPixel(i, 0, gradient->Evaluate(float(i) / 255));
    lut->Apply();
    previous = lut;
    return lut;
}

void FogImageEffect::UpdateMaterial() {
    // Returns before Rebuild, so no lookup texture is made until there is a material to bind it
    // to.
    if (!material) return;
    render::Material& m = *material;
    m.SetTexture("_DistanceLUT", Rebuild(_lutDepth, distanceGradient, "FogDistanceLUT"));
    m.SetFloat("_Near", near);
    m.SetFloat("_Far", far);
    m.SetFloat("_UseDistanceFog", useDistance ? 1 : 0);
    m.SetFloat("_UseDistanceFogOnSky", useDistanceFogOnSky ? 1 : 0);
    m.SetFloat("_DistanceFogIntensity", distanceFogIntensity);
    m.SetTexture("_HeightLUT", Rebuild(_lutHeight, heightGradient, "FogHeightLUT"));
    m.SetFloat("_LowWorldY", low);
    m.SetFloat("_HighWorldY", high);
    m.SetFloat("_UseHeightFog", useHeight ? 1 : 0);
    m.SetFloat("_UseHeightFogOnSky", useHeightFogOnSky ? 1 : 0);
    m.SetFloat("_HeightFogIntensity", heightFogIntensity);
    m.SetFloat("_DistanceHeightBlend", distanceHeightBlend);
}

void FogImageEffect::OnRenderImage(const render::RenderImagePtr& source,
                                   const render::RenderImagePtr& destination) {
    // A missing material costs only the fog: the image is still passed on.
    if (!material) return render::Graphics::Blit(source, destination);
    render::Graphics::Blit(source, destination, *material);
}

}  // namespace CasualGame::lib_Vorlane::ImageEffects

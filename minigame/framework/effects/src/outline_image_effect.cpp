// OutlineImageEffect: keywords and values from its settings, the blit.
#include "tamskg/effects/outline_image_effect.h"

#include <algorithm>

#include "engine/application.h"
#include "engine/scene_object.h"
#include "engine/type_registry.h"
#include "render/graphics.h"

namespace CasualGame::lib_Vorlane::ImageEffects {

// Feeds an outline material from the component's settings and draws the camera image through it.
// Start and OnValidate both lead to UpdateMaterial, which writes keywords, colours, thickness and
// thresholds into the shared material. OnRenderImage only blits, so a setting changed from code
// reaches the screen after the next UpdateMaterial. Registration returns early when the name is
// already known, so it can be repeated.
void OutlineImageEffect::RegisterType() {
    constexpr const char* kName = "CasualGame.lib_Vorlane.ImageEffects.OutlineImageEffect";
    if (engine::TypeRegistry::Find(kName)) return;
    engine::TypeRegistry::Register<OutlineImageEffect>(kName)
        .Field("edgeColor", &OutlineImageEffect::edgeColor)
        .Field("edgeNormalColor", &OutlineImageEffect::edgeNormalColor)
        .Field("iScaleWithResolusion", &OutlineImageEffect::iScaleWithResolusion)
        .Field("thickness", &OutlineImageEffect::thickness)
        .Field("useDepth", &OutlineImageEffect::useDepth)
        .Field("useNormals", &OutlineImageEffect::useNormals)
        .Field("minDepthThreshold", &OutlineImageEffect::minDepthThreshold)
        .Field("maxDepthThreshold", &OutlineImageEffect::maxDepthThreshold)
        .Field("minNormalsThreshold", &OutlineImageEffect::minNormalsThreshold)
        .Field("maxNormalsThreshold", &OutlineImageEffect::maxNormalsThreshold)
        .Field("material", &OutlineImageEffect::material);
}

void OutlineImageEffect::Start() {
    UpdateMaterial();
}

void OutlineImageEffect::OnValidate() {
    if (!_camera) _camera = GetComponent<render::Camera>();
    UpdateMaterial();
}

void OutlineImageEffect::UpdateMaterial() {
    if (!material) return;
    render::Material& m = *material;
    // Keywords stay on the material between calls, so the off case has to disable them explicitly.
    if (useDepth)
        m.EnableKeyword("OUTLINE_USE_DEPTH");
    else
        m.DisableKeyword("OUTLINE_USE_DEPTH");
    if (useNormals)
        m.EnableKeyword("OUTLINE_USE_NORMALS");
    else
        m.DisableKeyword("OUTLINE_USE_NORMALS");
    m.SetColor("_EdgeColor", edgeColor);
    m.SetColor("_EdgeNormalColor", edgeNormalColor);
    // Scales against a height of 1280 with a floor of 1: thickness 2 gives 3 at height 1920, while
    // at height 320 it gives 0.5 and is raised to 1. The unscaled thickness below has no such
    // floor.
    thickness2 = std::max(thickness * float(engine::Application::ScreenHeight()) / 1280, 1.0f);
    m.SetFloat("_Thickness", iScaleWithResolusion ? thickness2 : thickness);
    // Depth thresholds are set in thousandths, so 5 reaches the shader as 0.005; the normals
    // thresholds go through unscaled.
    m.SetVector("_DepthThresholds", {minDepthThreshold * 0.001f, maxDepthThreshold * 0.001f, 0, 0});
    m.SetVector("_NormalsThresholds", {minNormalsThreshold, maxNormalsThreshold, 0, 0});
}

void OutlineImageEffect::OnRenderImage(const render::RenderImagePtr& source,
                                       const render::RenderImagePtr& destination) {
    // Without a material the image is still copied, so the destination gets its picture.
    if (!material) return render::Graphics::Blit(source, destination);
    if (!_camera) _camera = GetComponent<render::Camera>();
    render::Graphics::Blit(source, destination, *material);
}

}  // namespace CasualGame::lib_Vorlane::ImageEffects

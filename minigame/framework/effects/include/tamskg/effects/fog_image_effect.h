// FogImageEffect: distance and height fog after opaque geometry, coloured through two 256 x 1
// lookup textures built from its gradients. The textures live until the next rebuild.
#pragma once

#include <optional>

#include "engine/component.h"
#include "engine/gradient.h"
#include "engine/handle.h"
#include "render/camera.h"
#include "render/material.h"
#include "render/texture.h"

namespace CasualGame::lib_Vorlane::ImageEffects {

class FogImageEffect : public engine::Component, public render::IRenderImageReceiver {
public:
    bool useDistance = true;
    std::optional<engine::Gradient> distanceGradient;
    float near = 0;
    float far = 100;
    float distanceFogIntensity = 1;
    bool useDistanceFogOnSky = false;
    bool useHeight = false;
    std::optional<engine::Gradient> heightGradient;
    float low = 0;
    float high = 10;
    float heightFogIntensity = 1;
    bool useHeightFogOnSky = false;
    float distanceHeightBlend = 0.5f;
    render::MaterialPtr material;

    engine::Handle<render::Camera> _camera;
    render::Texture2DPtr _lutDepth;
    render::Texture2DPtr _lutHeight;

    static constexpr int kLutWidth = 256;

    static void RegisterType();
    // The editor's call after a setting changed: rebuilds the textures and material values.
    void OnValidate();
    void OnRenderImage(const render::RenderImagePtr& source,
                       const render::RenderImagePtr& destination) override;
    bool ImageEffectOpaque() const override { return true; }

protected:
    void OnCreated() override;
    void Start() override;

private:
    void UpdateMaterial();
    // Destroys the previous texture and makes the new one; none without a gradient.
    static render::Texture2DPtr Rebuild(render::Texture2DPtr& previous,
                                        const std::optional<engine::Gradient>& gradient,
                                        const char* name);
};

}  // namespace CasualGame::lib_Vorlane::ImageEffects

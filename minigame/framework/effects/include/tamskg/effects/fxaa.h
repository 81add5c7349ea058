// FXAA: anti-aliasing through every pass of its material. Without a material the image is
// copied and an error logged.
#pragma once

#include "engine/component.h"
#include "render/camera.h"
#include "render/material.h"

namespace CasualGame::lib_Vorlane::ImageEffects {

class FXAA : public engine::Component, public render::IRenderImageReceiver {
public:
    render::MaterialPtr material;
    float Sharpness = 4;
    float Threshold = 0.2f;

    static constexpr const char* kSharpness = "_Sharpness";
    static constexpr const char* kThreshold = "_Threshold";

    static void RegisterType();
    void OnRenderImage(const render::RenderImagePtr& source,
                       const render::RenderImagePtr& destination) override;
};

}  // namespace CasualGame::lib_Vorlane::ImageEffects

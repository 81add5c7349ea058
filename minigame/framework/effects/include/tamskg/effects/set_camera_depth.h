// SetCameraDepth: switches the camera's depth texture on when enabled and when its settings are
// edited, or sets the camera's depth-texture mode to the one given.
#pragma once

#include <cstdint>

#include "engine/component.h"
#include "render/camera.h"

namespace CasualGame::lib_Vorlane::ImageEffects {

class SetCameraDepth : public engine::Component {
public:
    bool RenderDepth = true;
    uint32_t depthTextureMode = render::DepthNone;

    static void RegisterType();
    void OnValidate();

protected:
    void OnEnabled() override;
};

}  // namespace CasualGame::lib_Vorlane::ImageEffects

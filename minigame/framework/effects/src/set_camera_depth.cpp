// SetCameraDepth: the camera's depth-texture mode from its settings.
#include "tamskg/effects/set_camera_depth.h"

#include "engine/scene_object.h"
#include "engine/type_registry.h"

namespace CasualGame::lib_Vorlane::ImageEffects {

// Applies the component's depth setting to the camera on the same object, on enabling and on
// validation.
void SetCameraDepth::RegisterType() {
    constexpr const char* kName = "CasualGame.lib_Vorlane.ImageEffects.SetCameraDepth";
    if (engine::TypeRegistry::Find(kName)) return;
    engine::TypeRegistry::Register<SetCameraDepth>(kName).Field("RenderDepth",
                                                                &SetCameraDepth::RenderDepth);
}

void SetCameraDepth::OnEnabled() {
    OnValidate();
}

void SetCameraDepth::OnValidate() {
    render::Camera* camera = GetComponent<render::Camera>().Get();
    if (!camera) return;
    // Setting the flag adds the depth bit and keeps the camera's other bits; clearing it
    // overwrites the whole mode with this component's depthTextureMode. No camera means no change.
    if (RenderDepth)
        camera->depthTextureMode |= render::Depth;
    else
        camera->depthTextureMode = depthTextureMode;
}

}  // namespace CasualGame::lib_Vorlane::ImageEffects

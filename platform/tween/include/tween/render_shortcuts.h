// Shortcuts that tween material properties and camera settings. The target is the material or
// the camera; a destroyed material or camera kills its tweens.
#pragma once

#include <string>

#include "engine/math.h"
#include "render/camera.h"
#include "render/material.h"
#include "tween/tweens.h"

namespace tween {

TweenerPtr<engine::Color> DOColor(render::Material& material, engine::Color end, float duration,
                                  std::string property = "_Color");
// Alpha of the colour property only.
TweenerPtr<float> DOFade(render::Material& material, float end, float duration,
                         std::string property = "_Color");
TweenerPtr<float> DOFloat(render::Material& material, float end, std::string property,
                          float duration);
TweenerPtr<float> DOFieldOfView(render::Camera& camera, float end, float duration);
TweenerPtr<float> DOOrthoSize(render::Camera& camera, float end, float duration);

}  // namespace tween

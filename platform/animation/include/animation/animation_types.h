// Registration of the animation component types ("Animator", "Animation", "AnimationPlayer") and
// the "ClipTransition" record; later calls do nothing.
#pragma once

namespace animation {

void RegisterTypes();

}  // namespace animation

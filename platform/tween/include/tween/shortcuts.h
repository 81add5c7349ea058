// Shortcuts that tween a scene object's transform. Each tween's target is the scene object (so
// Tweens::Kill(&object) kills them) and it dies with the object.
#pragma once

#include "engine/math.h"
#include "engine/scene_object.h"
#include "tween/tweens.h"

namespace tween {

TweenerPtr<engine::Vector3> DOMove(engine::SceneObject& object, engine::Vector3 end,
                                   float duration);
TweenerPtr<float> DOMoveX(engine::SceneObject& object, float end, float duration);
TweenerPtr<float> DOMoveY(engine::SceneObject& object, float end, float duration);
TweenerPtr<float> DOMoveZ(engine::SceneObject& object, float end, float duration);
TweenerPtr<engine::Vector3> DOLocalMove(engine::SceneObject& object, engine::Vector3 end,
                                        float duration);
TweenerPtr<float> DOLocalMoveX(engine::SceneObject& object, float end, float duration);
TweenerPtr<float> DOLocalMoveY(engine::SceneObject& object, float end, float duration);
TweenerPtr<float> DOLocalMoveZ(engine::SceneObject& object, float end, float duration);
TweenerPtr<engine::Vector3> DOScale(engine::SceneObject& object, engine::Vector3 end,
                                    float duration);
TweenerPtr<engine::Vector3> DOScale(engine::SceneObject& object, float end, float duration);
// Euler angles in degrees, each axis along its shortest way round.
TweenerPtr<engine::Vector3> DORotate(engine::SceneObject& object, engine::Vector3 end,
                                     float duration);
TweenerPtr<engine::Vector3> DOLocalRotate(engine::SceneObject& object, engine::Vector3 end,
                                          float duration);
// Spherical interpolation between rotations; the tweener runs progress 0..1.
TweenerPtr<float> DORotateQuaternion(engine::SceneObject& object, engine::Quaternion end,
                                     float duration);
TweenerPtr<float> DOLocalRotateQuaternion(engine::SceneObject& object, engine::Quaternion end,
                                          float duration);

// Kills the tweens whose target is the object; with complete they jump to their end first.
int DOKill(engine::SceneObject& object, bool complete = false);

// Shortest spherical path from `from` towards `to` (as a Tweener lerp: change is `to`).
engine::Quaternion Slerp(engine::Quaternion from, engine::Quaternion to, float t);

}  // namespace tween

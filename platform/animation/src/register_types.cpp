// Registration of the animation component types and records.
#include "animation/animation_player.h"
#include "animation/animation_types.h"
#include "animation/animator.h"
#include "animation/legacy_animation.h"
#include "engine/type_registry.h"

namespace animation {

// Makes the animation components and the clip transition record known to the engine's type
// registry under fixed names, with their fields. Most fields bind straight to a data member, while
// the controller goes through the animator's getter and setter with a check on the asset's type.
void RegisterTypes() {
    using engine::TypeRegistry;
    // Animator is the first type registered below, so finding it means an earlier call has run and
    // a repeated call does nothing.
    if (TypeRegistry::Find("Animator")) return;
    engine::FieldType controller{engine::FieldKind::AssetRef, engine::FieldKind::Int,
                                 "AnimatorController"};
    controller.asset_accepts = [](const engine::AssetObject& a) {
        return dynamic_cast<const AnimatorController*>(&a) != nullptr;
    };
    TypeRegistry::Register<Animator>("Animator")
        .Field(
            "m_Controller", controller,
            [](const engine::Component& c) {
                return engine::FieldValue(
                    static_cast<const Animator&>(c).RuntimeAnimatorController());
            },
            [](engine::Component& c, const engine::FieldValue& v) {
                // A value that holds no asset becomes null, and the cast below turns an asset of
                // another type into null as well, so the setter then receives a null controller.
                auto asset = v.Is<engine::AssetPtr>() ? v.As<engine::AssetPtr>() : nullptr;
                static_cast<Animator&>(c).SetRuntimeAnimatorController(
                    std::dynamic_pointer_cast<AnimatorController>(asset));
            })
        .Field("m_Speed", &Animator::speed)
        .Field("m_ApplyRootMotion", &Animator::applyRootMotion);
    TypeRegistry::Register<Animation>("Animation")
        .Field("m_Animation", &Animation::clip)
        .Field("m_PlayAutomatically", &Animation::playAutomatically);
    TypeRegistry::Register<AnimationPlayer>("AnimationPlayer");
    TypeRegistry::RegisterRecord<ClipTransition>("ClipTransition")
        .Field("Clip", &ClipTransition::clip)
        .Field("FadeDuration", &ClipTransition::fadeDuration)
        .Field("Speed", &ClipTransition::speed)
        .Field("NormalizedStartTime", &ClipTransition::normalizedStartTime);
}

}  // namespace animation

// Wall hits: flash and squash, sound, effect and haptics by wall type, the bounce push, the lost
// life on death walls and the wrong-bounce correction.
#include "holvi/holvi_level_wall.h"

#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/transform.h"
#include "holvi/holvi_color_mgr.h"
#include "holvi/holvi_extension.h"
#include "holvi/holvi_level_ball.h"
#include "holvi/holvi_sfx_mgr.h"
#include "holvi/holvi_vfx_mgr.h"
#include "holvi/vibration_mgr.h"
#include "render/material.h"
#include "tamskg/mono_func.h"
#include "tween/render_shortcuts.h"
#include "tween/tweens.h"

namespace CasualGame::Holvi {

using engine::Color;
using engine::Vector3;

namespace {

// Spawned by the normal and bounce branches of OnHit; a death wall shows no effect of its own.
constexpr const char* kHitEffect = "MINI_xiaoqiu_pengzhuang";

// Plays at pitch 1 and gives the pooled source back after 2 seconds. Without a sound manager the
// hit is silent and OnHit carries on.
void Sound(const char* name) {
    if (auto* sfx = TamskG::TamskGame::GetMgr<UI::HolviSfxMgr>()) sfx->PlaySfxForAWhile(name, 2, 1);
}

void Haptic(HapticType type) {
    if (auto* vibration = TamskG::TamskGame::GetMgr<VibrationMgr>()) vibration->PlayPreset(type);
}

void Effect(Vector3 at) {
    if (auto* vfx = TamskG::TamskGame::GetMgr<HolviVfxMgr>())
        vfx->PlayVfxForAWhile(kHitEffect, 1, at, engine::Quaternion::Identity());
}

// Dropping the reference after the kill makes a repeated call harmless, since it then finds null.
void Kill(tween::SequencePtr& sequence) {
    if (sequence) sequence->Kill();
    sequence.reset();
}

}  // namespace

// A value outside the three cases ends in nullopt, and SetUp and OnValidate then leave the colours
// as they are.
std::optional<WallColors> ColorsOf(WallType2 type) {
    switch (type) {
        case WallType2::Normal:
            return WallColors{
                {0.88f, 0.88f, 0.88f, 1}, {0.23f, 0.23f, 0.23f, 1}, {0, 0.54f, 0.88f, 1}};
        case WallType2::Bounce:
            return WallColors{
                {0.15f, 0.84f, 0.1f, 1}, {0.12f, 0.4f, 0.16f, 1}, {0.89f, 0.39f, 0, 1}};
        case WallType2::Death:
            return WallColors{
                {0.84f, 0.1f, 0.1f, 1}, {0.53f, 0.07f, 0.07f, 1}, {0.61f, 0, 0.76f, 1}};
    }
    return std::nullopt;
}

void HolviLevel_Wall::Start() {
    StartRoutine(SetUp());
}

// Listeners are added only after a three-frame wait, so this wall does not react to hits before
// that. A feedback already present on the player is reused with its own settings; only a missing
// one is created with the values below.
engine::Task<void> HolviLevel_Wall::SetUp() {
    for (int i = 0; i < 3; ++i) co_await engine::NextFrame();

    meshRenderer = GetComponent<render::MeshRenderer>();
    render::MaterialPtr material = meshRenderer ? meshRenderer->GetMaterial() : nullptr;
    if (!matBlock) matBlock.emplace();

    feelPlayer = HolviExtension::GetOrAddComponent<feedback::FeedbackPlayer>(Owner());
    scaleShake = HolviExtension::GetOrAddComponent<feedback::ScaleShaker>(Owner());
    // Automatic start is switched off so that initialisation waits for the explicit call at the
    // end, when both feedbacks are in the player and the colours are set.
    feelPlayer->InitMode = feedback::InitializationMode::Script;
    feelPlayer->AutoPlayOnStart = false;
    feelPlayer->AutoPlayOnEnable = false;

    flicker = feelPlayer->GetFeedbackOfType<FlickerFeedback>();
    if (!flicker) {
        flicker = std::make_shared<FlickerFeedback>();
        flicker->BoundRenderer = meshRenderer;
        flicker->PropertyName = "_Color";
        flicker->Duration = 0.7f;
        flicker->FlickerPeriod = 0.15f;
        feelPlayer->AddFeedback(flicker);
    }
    mmfScale = feelPlayer->GetFeedbackOfType<feedback::ScaleFeedback>();
    if (!mmfScale) {
        mmfScale = std::make_shared<feedback::ScaleFeedback>();
        mmfScale->AnimateScaleTarget = OwnerHandle();
        mmfScale->AnimateX = mmfScale->AnimateZ = false;
        mmfScale->AnimateY = true;
        mmfScale->Additive = true;
        // Ease-in cubic: t^3.
        mmfScale->Curve = engine::AnimationCurve({{0, 0, 0, 0}, {1, 1, 3, 0}});
        // Curve value 0 maps to 0.3 and 1 maps to 0, so the extra y scale is largest at the hit
        // and then fades. Halfway through, the curve gives 0.125 and the extra is 0.3 - 0.3 *
        // 0.125 = 0.2625.
        mmfScale->RemapZero = 0.3f;
        mmfScale->RemapOne = 0;
        feelPlayer->AddFeedback(mmfScale);
    }

    // The relays may sit on child objects, so one wall component can answer for several colliders.
    for (auto& relay :
         Owner().GetComponentsInChildren<TamskG::MonoFunc::TamskFunc_OnCollideEnter>(true))
        relay->onCollideEnter.AddListener(
            engine::Callback<void(const engine::Collision&)>::Bind(this, &HolviLevel_Wall::OnHit));

    if (auto colors = ColorsOf(wallType)) {
        if (material) {
            material->SetColor("_Color", colors->color);
            material->SetColor("_EmissionColor", colors->emission);
        }
        flicker->FlickerColor = colors->flicker;
    }
    feelPlayer->Initialization();
}

// Colours go through a property block here, which leaves the material itself untouched, whereas
// SetUp writes to the material.
void HolviLevel_Wall::OnValidate() {
    auto colors = ColorsOf(wallType);
    auto renderer = GetComponent<render::MeshRenderer>();
    if (!colors || !renderer) return;
    if (!matBlock) matBlock.emplace();
    matBlock->SetColor("_Color", colors->color);
    matBlock->SetColor("_EmissionColor", colors->emission);
    renderer->SetPropertyBlock(*matBlock);
}

// Two sequences run side by side for 0.9 seconds, 0.2 to the flicker colour and 0.7 back: s drives
// the base colour and s2 the emission. Earlier ones are killed first, because two tweens on one
// property would overwrite each other.
void HolviLevel_Wall::Flash() {
    Kill(s);
    Kill(s2);
    render::MaterialPtr material = meshRenderer ? meshRenderer->GetMaterial() : nullptr;
    if (material && flicker) {
        const Color e = material->GetColor("_EmissionColor");
        s = tween::Tweens::NewSequence();
        s->Append(tween::DOColor(*material, flicker->FlickerColor, 0.2f, flicker->PropertyName));
        s->Append(tween::DOColor(*material, flicker->InitialColor, 0.7f, flicker->PropertyName));
        s2 = tween::Tweens::NewSequence();
        s2->Append(tween::DOColor(*material,
                                  HolviColorMgr::ColorToEmission(flicker->FlickerColor, 0), 0.2f,
                                  "_EmissionColor"));
        s2->Append(tween::DOColor(*material, e, 0.7f, "_EmissionColor"));
        s->Play();
        s2->Play();
    }
    if (feelPlayer) {
        // The tweens already animate this colour, so the flicker feedback leaves the player before
        // it plays and only the remaining feedbacks run. The member keeps the object alive, since
        // the next Flash still reads its colours.
        if (flicker) feelPlayer->RemoveFeedback(flicker.get());
        feelPlayer->PlayFeedbacks();
    }
}

// The strike sound comes before the ball lookup, so an object tagged Player makes it even without
// a ball component; everything after needs the ball.
void HolviLevel_Wall::OnHit(const engine::Collision& collision) {
    if (!collision.gameObject || !collision.gameObject->CompareTag("Player")) return;
    Sound("ball_strike");
    engine::Handle<HolviLevel_Ball> ball = collision.gameObject->GetComponent<HolviLevel_Ball>();
    if (!ball) return;

    if (wallType == WallType2::Death) {
        Kill(s);
        if (feelPlayer) feelPlayer->PlayFeedbacks();
    } else {
        Flash();
    }

    // With no contact the effect falls back to the ball's position, and the zero normal makes
    // ReflectionCheck compare against the unmirrored incoming velocity.
    const bool hasContact = !collision.contacts.empty();
    const Vector3 point =
        hasContact ? collision.contacts[0].point : ball->GetTransform().Position();
    const Vector3 normal = hasContact ? collision.contacts[0].normal : Vector3::Zero();
    switch (wallType) {
        case WallType2::Death:
            if (follow) ball->SetState(2);
            ReflectionCheck(*ball, normal);
            // A life is taken only from a ball still in play; passed is true while the hole area
            // holds it, so a wall touched there costs nothing. The count is read before FailOnce:
            // at 2 the extra sound plays, at 1 it does not.
            if (ball->lifeCount > 0 && !ball->failed && !ball->passed) {
                Haptic(HapticType::RigidImpact);
                if (ball->lifeCount > 1) Sound("Wall_Not_Collision");
                ball->FailOnce();
            }
            break;
        case WallType2::Bounce: {
            Effect(point);
            Haptic(HapticType::SoftImpact);
            ReflectionCheck(*ball, normal);
            // Read after ReflectionCheck so that the push follows the corrected direction. Bounce
            // gets a unit vector, or zero for a ball almost at rest, which avoids dividing by a
            // speed near zero.
            const Vector3 vel = ball->rb ? ball->rb->Velocity() : Vector3::Zero();
            const float speed = vel.Magnitude();
            ball->Bounce(speed < 0.00001f ? Vector3::Zero() : vel / speed);
            if (follow) ball->SetState(2);
            break;
        }
        case WallType2::Normal:
            Effect(point);
            Haptic(HapticType::LightImpact);
            if (follow) ball->SetState(2);
            ReflectionCheck(*ball, normal);
            break;
    }
}

// Mirrors the velocity of the previous frame about the wall normal and steps in only if the ball
// now moves against that direction. For v = (3, 0, -4) and normal (0, 0, 1) the dot is -4 and r =
// (3, 0, 4); a current velocity of (-3, 0, -4) gives -25, so it is replaced by (3, 0, 4).
void HolviLevel_Wall::ReflectionCheck(HolviLevel_Ball& ball, Vector3 normal) {
    if (!ball.rb) return;
    const Vector3 v = ball.lastFrameVelocity;
    const Vector3 r = v - normal * (2 * Vector3::Dot(v, normal));
    const Vector3 current = ball.rb->Velocity();
    if (Vector3::Dot(r, current) >= 0) return;
    const float length = r.Magnitude();
    const Vector3 unit = length < 0.00001f ? Vector3::Zero() : r / length;
    // Only the direction is taken from the mirrored vector; the current speed is kept, so speed
    // lost in the impact is not given back.
    ball.rb->SetVelocity(unit * current.Magnitude());
    engine::Log::Info("wrong collide");
}

}  // namespace CasualGame::Holvi

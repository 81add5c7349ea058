// HolviLevel_Wall: what a ball hitting a wall of a part does: flash, sound, effect and haptics;
// an extra push on a bounce wall, a lost life on a death wall, and a corrected bounce when the
// physics sent the ball the wrong way.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/math.h"
#include "engine/task.h"
#include "feedback/feedback_player.h"
#include "feedback/shaker.h"
#include "holvi/flicker_feedback.h"
#include "physics3d/collision.h"
#include "render/renderer.h"
#include "tamskg/tamskg.h"
#include "tween/sequence.h"

namespace CasualGame::Holvi {

class HolviLevel_Ball;

enum class WallType2 { Normal = 0, Bounce = 1, Death = 2 };

// Material colour, emission colour and flicker colour of a wall type.
struct WallColors {
    engine::Color color, emission, flicker;
};
std::optional<WallColors> ColorsOf(WallType2 type);

class HolviLevel_Wall : public TamskG::TamskMono {
public:
    bool follow = false;
    WallType2 wallType = WallType2::Normal;
    engine::Handle<render::MeshRenderer> meshRenderer;
    engine::Handle<feedback::FeedbackPlayer> feelPlayer;
    engine::Handle<feedback::ScaleShaker> scaleShake;
    std::shared_ptr<FlickerFeedback> flicker;
    std::optional<render::MaterialPropertyBlock> matBlock;
    std::shared_ptr<feedback::ScaleFeedback> mmfScale;
    engine::Color normalWallFlickerEmissionColor;
    tween::SequencePtr s, s2;

    // The collision-enter handler of the wall's relays.
    void OnHit(const engine::Collision& collision);
    void SyncColor() {}
    // Editor preview of the type's colours through matBlock.
    void OnValidate();

    // Mirrors the last step's velocity about the contact normal; when the physics sent the ball
    // against that mirror, the ball takes the mirror direction at its current speed.
    static void ReflectionCheck(HolviLevel_Ball& ball, engine::Vector3 normal);

protected:
    void Start() override;

private:
    engine::Task<void> SetUp();
    void Flash();
};

}  // namespace CasualGame::Holvi

// HolviLevel_Ball: the ball's physics states, aim and shot, bounce impulses, lives and resets,
// the inside-the-walls test and the per-step rules (no rising without canUp, constant gravity,
// ground probe, landing, the rest timer, the follow-wall speed).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/math.h"
#include "engine/task.h"
#include "feedback/feedback_player.h"
#include "physics3d/collider.h"
#include "physics3d/rigidbody.h"
#include "render/light.h"
#include "render/particle_system.h"
#include "render/renderer.h"
#include "tamskg/tamskg.h"
#include "ui/graphic.h"

namespace CasualGame::Holvi {

class HolviInputMgr;

// Physics layers of the game.
inline constexpr int kWallLayer = 13;
inline constexpr int32_t kGroundProbeMask = (1 << 12) | (1 << 13) | (1 << 15) | (1 << 16);

class HolviLevel_Ball : public TamskG::TamskMono {
public:
    float v = 0;
    bool passed = false;
    bool failed = false;
    bool fired = false;
    bool canUp = false;
    engine::PhysicMaterial phyMat;
    engine::PhysicMaterial phyMat2;
    engine::Handle<render::ParticleSystem> trail;
    int32_t lifeCount = 0;
    float bounceForce = 5;
    bool grounded = false;
    std::vector<engine::Handle<ui::Image>> hearts;
    float bounceTimer = 0;
    engine::Handle<render::Light> light;
    float fireForce = 200;
    engine::Handle<engine::Rigidbody> rb;
    engine::Handle<render::MeshRenderer> meshRenderer;
    engine::Handle<feedback::FeedbackPlayer> feelPlayer;
    bool isInside = false;
    float outTimer = 0;
    float firedTimer = 0;
    float flyTimer = 0;
    engine::Vector3 lastFrameVelocity;
    int32_t state = 0;
    engine::Vector2 donwPos;
    float screenSqrt = 1;
    engine::Handle<render::LineRenderer> lineRenderer;
    std::array<engine::Vector3, 2> linePositions{};

    // Stores the state and sets material, constraints, drag and v for states 0..3.
    void SetState(int32_t newState);
    // Shot opposite to the drag (screen units), clamped to the configured maximum.
    void Fire(engine::Vector2 input);
    // Wall push; ignored within 0.1 s of the previous one.
    void Bounce(engine::Vector3 forceDir);
    // Whether 90 horizontal rays (one per 4 degrees, from a random offset) all hit a wall.
    bool JudgeInsideOrOutside();

    // One lost life per try (none while passed or in test mode); the last one stops the ball and
    // fails the level, any other puts the ball back.
    void FailOnce();
    // Back to the current part's start with every flag and timer clear, in state 0.
    void ResetBall();
    void ResetLife();
    void SyncHeartUI();
    // Hidden and frozen.
    void StopBall();
    void OpenUI();
    void CloseUI();
    void SyncColor() {}

    // Pointer handlers, fed by HolviInputMgr.
    void OnPointerDown();
    void OnDrag(engine::Vector2 delta);
    void OnPointerUp();

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    void OnAsyncInited();
    void Listen(HolviInputMgr& input, bool on);
    // The pointer position in screen units, when a pointer is down.
    bool PointerPosition(engine::Vector2& out) const;
    void UpdateLine();
    engine::Task<void> AfterReset();
    engine::SceneObject* HeartGroup() const;
    bool subscribed = false;
};

}  // namespace CasualGame::Holvi

// HolviLevel_Ball: the ball's physics states, shot and bounce impulses, the inside-the-walls
// test and the per-step rules (no rising without canUp, constant gravity, ground probe, landing,
// the follow-wall speed).
#pragma once

#include <cstdint>

#include "engine/math.h"
#include "physics3d/collider.h"
#include "physics3d/rigidbody.h"
#include "tamskg/tamskg.h"

namespace CasualGame::Holvi {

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
    int32_t lifeCount = 0;
    float bounceForce = 5;
    bool grounded = false;
    float bounceTimer = 0;
    float fireForce = 200;
    engine::Handle<engine::Rigidbody> rb;
    bool isInside = false;
    float outTimer = 0;
    float firedTimer = 0;
    float flyTimer = 0;
    engine::Vector3 lastFrameVelocity;
    int32_t state = 0;

    // Stores the state and sets material, constraints, drag and v for states 0..3.
    void SetState(int32_t newState);
    // Shot opposite to the drag (screen units), clamped to the configured maximum.
    void Fire(engine::Vector2 input);
    // Wall push; ignored within 0.1 s of the previous one.
    void Bounce(engine::Vector3 forceDir);
    // Whether 90 horizontal rays (one per 4 degrees, from a random offset) all hit a wall.
    bool JudgeInsideOrOutside();

protected:
    void Awake() override;
    void Update() override;
    void FixedUpdate() override;
};

}  // namespace CasualGame::Holvi

// Movement helpers that Lua-driven modes attach to their objects: SingleMove drives a rigid body
// along world z (optionally after an eased dash), FixCollisionMoveStuck shakes such a mover
// sideways when it stands still against something, LuaCallNativeUtil sets a body's velocity.
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/receivers.h"
#include "physics3d/rigidbody.h"
#include "tween/sequence.h"

namespace CasualGame::ModeControlCommon {

class SingleMove : public engine::Component {
public:
    engine::Handle<engine::Rigidbody> rigidbody;
    bool isMove = false;
    uint32_t speed = 1;
    float dir = 3.0f;
    bool openAccSpeed = false;

    // Dash timings: wait, tween length and z distance, and the driving time after which the
    // velocity takes over.
    static constexpr float kDashDelay = 0.1f, kDashDuration = 1.3f, kDashDistance = 1.5f;
    static constexpr float kDashDrive = 0.8f;

    float _z = 0;
    tween::SequencePtr _tweennSeq;
    float _curTime = 0;

    static void RegisterType();

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void FixedUpdate() override;
};

class FixCollisionMoveStuck : public engine::Component, public engine::CollisionReceiver {
public:
    float escapeSpeed = 1.0f;
    float EPSILON = 0.0001f;
    int32_t count = 0;
    int32_t stuckCount = 0;
    float lastX = 0, lastZ = 0;
    float escapeTime = 0;
    float shakeSpeed = 0;
    engine::Handle<SingleMove> singleMove;

    // Still frames in a row (while touching) after which the mover counts as stuck.
    static constexpr int32_t kStillFrames = 5;

    // While touching: a frame that moved less than EPSILON in x and z adds a still frame; true
    // from the sixth in a row. A frame that moved stores the position and starts again.
    bool IsMoveStuck();
    // Shakes for 1 s in a random direction now.
    void TryShakeMove();
    // Draws a new direction only (51 of 100 draws towards +x).
    void SetShakeSpeed();

    void OnCollisionEnter(const engine::Collision&) override { ++count; }
    void OnCollisionExit(const engine::Collision&) override { --count; }

    static void RegisterType();

protected:
    void Start() override;
    void Update() override;
};

class LuaCallNativeUtil {
public:
    static void SetVelocity(engine::Rigidbody& rigidbody, float x, float y, float z);
};

}  // namespace CasualGame::ModeControlCommon

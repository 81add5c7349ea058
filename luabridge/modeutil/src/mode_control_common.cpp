// SingleMove, FixCollisionMoveStuck and LuaCallNativeUtil.
#include "luabridge/mode_control_common.h"

#include <cmath>

#include "engine/random.h"
#include "engine/scene_object.h"
#include "engine/time.h"
#include "engine/type_registry.h"
#include "tween/shortcuts.h"
#include "tween/tweens.h"

namespace CasualGame::ModeControlCommon {

// Drives a body along world z, optionally after an eased dash, and shakes a blocked mover
// sideways. The velocity is worked out once, here, as dir times speed (3 with the defaults), so
// later writes to either leave _z unchanged. With openAccSpeed, enabling queues the dash and
// FixedUpdate counts driving time until the velocity takes over. The stuck check runs only while
// the SingleMove on the same object has isMove set.
void SingleMove::OnCreated() {
    _z = dir * static_cast<float>(speed);
}

void SingleMove::OnEnabled() {
    if (!openAccSpeed) return;
    _curTime = 0;
    if (_tweennSeq) _tweennSeq->Kill();
    _tweennSeq = tween::Tweens::NewSequence();
    // The dash tween targets the object, so "kill the object's tweens" ends it; the sequence
    // itself has no target and survives that.
    _tweennSeq->AppendInterval(kDashDelay).AppendCallback([object = Owner().Self()] {
        // The handle is resolved after the delay because the object may be gone by then. The start
        // z is read here too, so movement during the delay counts: from z 4 the dash aims at 5.5.
        engine::SceneObject* o = object.Get();
        if (!o) return;
        const float z = o->GetTransform().Position().z;
        tween::DOMoveZ(*o, z + kDashDistance, kDashDuration)->SetEase(tween::Ease::OutQuint);
    });
}

void SingleMove::OnDisabled() {
    // Both kills are needed: the first stops a dash still waiting in its delay, DOKill one that is
    // already running.
    if (_tweennSeq) _tweennSeq->Kill();
    _tweennSeq = nullptr;
    tween::DOKill(Owner());
    _curTime = 0;
}

void SingleMove::FixedUpdate() {
    if (openAccSpeed) {
        if (!isMove) {
            // A time above zero marks the first step after driving stopped, so the reset and the
            // kill aren't repeated on each idle step.
            if (_curTime > 0) {
                _curTime = 0;
                tween::DOKill(Owner());
            }
            return;
        }
        _curTime += static_cast<float>(engine::Time::FixedDeltaTime());
        // Until then the tween alone moves the object. If driving starts on enabling, the dash
        // would last until 0.1 + 1.3 = 1.4 s, so the takeover at 0.8 s cuts it short; DOKill keeps
        // the two from competing over the position.
        if (_curTime < kDashDrive) return;
        tween::DOKill(Owner());
    } else if (!isMove) {
        return;
    }
    engine::Rigidbody* body = rigidbody.Get();
    if (!body) return;
    body->SetVelocity({body->Velocity().x, 0, _z});
}

void SingleMove::RegisterType() {
    engine::TypeRegistry::Register<SingleMove>("CasualGame.ModeControlCommon.SingleMove")
        .Field("rigidbody", &SingleMove::rigidbody)
        .Field("isMove", &SingleMove::isMove)
        .Field("speed", &SingleMove::speed)
        .Field("dir", &SingleMove::dir)
        .Field("openAccSpeed", &SingleMove::openAccSpeed);
}

bool FixCollisionMoveStuck::IsMoveStuck() {
    if (count < 1) return false;
    const engine::Vector3 p = Owner().GetTransform().Position();
    // The stored position isn't updated on still frames, so slow drift adds up: at 0.00004 a
    // frame, the third frame is 0.00012 away and counts as moved.
    if (std::fabs(p.z - lastZ) < EPSILON && std::fabs(p.x - lastX) < EPSILON) {
        ++stuckCount;
        return stuckCount > kStillFrames;
    }
    lastX = p.x;
    lastZ = p.z;
    stuckCount = 0;
    return false;
}

void FixCollisionMoveStuck::TryShakeMove() {
    escapeTime = 1;
    SetShakeSpeed();
}

void FixCollisionMoveStuck::SetShakeSpeed() {
    shakeSpeed = engine::Random::Range(0, 100) <= 50 ? escapeSpeed : -escapeSpeed;
}

void FixCollisionMoveStuck::Start() {
    singleMove = Owner().GetComponent<SingleMove>();
}

void FixCollisionMoveStuck::Update() {
    SingleMove* mover = singleMove.Get();
    // A shake in progress pauses while isMove is off, since escapeTime isn't reduced.
    if (!mover || !mover->isMove) return;
    if (escapeTime <= 0) {
        if (IsMoveStuck()) TryShakeMove();
        return;
    }
    engine::Transform& t = Owner().GetTransform();
    engine::Vector3 p = t.Position();
    // IsMoveStuck isn't called from here during a shake, so lastZ still holds the place where the
    // mover got stuck. More than 0.1 of z travel from there means it is free, and the shake ends
    // early.
    if (std::fabs(p.z - lastZ) > 0.1f) {
        escapeTime = 0;
        return;
    }
    const float dt = static_cast<float>(engine::Time::DeltaTime());
    p.x += shakeSpeed * dt;
    t.SetPosition(p);
    escapeTime -= dt;
}

void FixCollisionMoveStuck::RegisterType() {
    engine::TypeRegistry::Register<FixCollisionMoveStuck>(
        "CasualGame.ModeControlCommon.FixCollisionMoveStuck")
        .Field("escapeSpeed", &FixCollisionMoveStuck::escapeSpeed)
        .Field("EPSILON", &FixCollisionMoveStuck::EPSILON);
}

void LuaCallNativeUtil::SetVelocity(engine::Rigidbody& rigidbody, float x, float y, float z) {
    rigidbody.SetVelocity({x, y, z});
}

}  // namespace CasualGame::ModeControlCommon

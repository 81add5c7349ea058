// Ball physics: states, impulses, the ray fan inside test and the physics step.
#include "holvi/holvi_level_ball.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/log.h"
#include "engine/random.h"
#include "engine/scene_object.h"
#include "engine/time.h"
#include "engine/transform.h"
#include "holvi/config_mgr.h"
#include "physics3d/physics.h"

namespace CasualGame::Holvi {

using engine::Vector3;

namespace {

std::string Text(Vector3 v) {
    std::ostringstream out;
    out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return out.str();
}

Vector3 UnitOrZero(Vector3 v) {
    float m = v.Magnitude();
    return m < 0.00001f ? Vector3::Zero() : v / m;
}

ConfigMgr& Config() {
    return *ConfigMgr::Instance();
}

}  // namespace

void HolviLevel_Ball::Awake() {
    rb = GetComponent<engine::Rigidbody>();
    fireForce = Config().ballFireForce;
    bounceForce = Config().ballBounceForce;
}

void HolviLevel_Ball::SetState(int32_t newState) {
    state = newState;
    if (state < 0 || state > 3) return;
    auto collider = Owner().GetComponentInChildren<engine::SphereCollider>(true);
    if (collider) {
        collider->sharedMaterial = state == 0 ? phyMat : phyMat2;
        collider->MarkChanged();
    }
    if (!rb) return;
    rb->freezePositionX = rb->freezePositionY = rb->freezePositionZ = false;
    rb->freezeRotationX = rb->freezeRotationY = rb->freezeRotationZ = false;
    if (state == 1) rb->freezeRotationX = rb->freezeRotationZ = true;
    rb->drag = state == 1 ? Config().ballDrag2 : Config().ballDrag1;
    if (state == 0 || state == 1) v = 0;
    if (state == 2) {
        Vector3 vel = rb->Velocity();
        v = Vector3{vel.x, 0, vel.z}.Magnitude();
    }
}

void HolviLevel_Ball::Fire(engine::Vector2 input) {
    const float maxFire = Config().balMaxFire;
    if (input.Magnitude() > maxFire) input = input * (maxFire / input.Magnitude());
    if (!rb) return;
    const Vector3 impulse = Vector3{-input.x, 0, -input.y} * fireForce;
    if (state == 2) {
        rb->SetVelocity(impulse / rb->mass);
        v = rb->Velocity().Magnitude();
    } else {
        rb->AddForce(impulse, engine::ForceMode::Impulse);
    }
}

void HolviLevel_Ball::Bounce(Vector3 forceDir) {
    if (bounceTimer > 0 || !rb) return;
    bounceTimer = 0.1f;
    const Vector3 before = rb->Velocity();
    const Vector3 push = forceDir * bounceForce;
    Vector3 after = before;
    if (state == 2) {
        v += bounceForce / rb->mass;
    } else {
        rb->AddForce(push, engine::ForceMode::Impulse);
        after = before + push / rb->mass;
    }
    // Strength figure for the log only.
    const float t = std::clamp((before.Magnitude() - 3) / 23, 0.f, 1.f);
    const float strength = 0.05f * bounceForce + (bounceForce - 0.05f * bounceForce) * t;
    engine::Log::Info(Text(after) + " : " + Text(before) + "  -- " + Text(push) + " : " +
                      std::to_string(strength));
}

bool HolviLevel_Ball::JudgeInsideOrOutside() {
    const int offset = engine::Random::Range(-4, 4);
    const Vector3 origin = rb ? rb->GetTransform().Position() : GetTransform().Position();
    engine::RaycastHit hit;
    for (int k = 0; k < 90; ++k) {
        const Vector3 dir =
            engine::Quaternion::AngleAxis(float(offset + 4 * k), Vector3::Up()) * Vector3::Right();
        if (!engine::Physics::Raycast(origin, dir, hit, 100, 1 << kWallLayer)) return false;
    }
    return true;
}

void HolviLevel_Ball::Update() {
    if (bounceTimer > 0) bounceTimer -= float(engine::Time::DeltaTime());
}

void HolviLevel_Ball::FixedUpdate() {
    if (!rb) return;
    const float dt = float(engine::Time::FixedDeltaTime());
    Vector3 vel = rb->Velocity();
    if (!canUp && vel.y > 0) {
        vel.y = 0;
        rb->SetVelocity(vel);
    }
    isInside = JudgeInsideOrOutside();
    rb->AddForce(Vector3{0, -Config().ballGravity, 0}, engine::ForceMode::Force);

    const bool wasGrounded = grounded;
    engine::RaycastHit hit;
    grounded = engine::Physics::SphereCast(rb->GetTransform().Position() + Vector3{0, 0.3f, 0},
                                           0.2f, Vector3{0, -1, 0}, hit, 0.45f, kGroundProbeMask);
    if (!grounded) flyTimer += dt;
    if (!wasGrounded && grounded) {
        if (flyTimer > 0.3f && canUp) {
            engine::Log::Info("Land");
            canUp = false;
            SetState(0);
        }
        flyTimer = 0;
    }

    if (state == 2 && fired) {
        v = v / (1 + rb->drag * dt);
        Vector3 cur = rb->Velocity();
        Vector3 flat = UnitOrZero(Vector3{cur.x, 0, cur.z}) * v;
        rb->SetVelocity({flat.x, cur.y, flat.z});
    }
    lastFrameVelocity = rb->Velocity();
}

}  // namespace CasualGame::Holvi

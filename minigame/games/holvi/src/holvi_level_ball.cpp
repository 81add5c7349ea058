// Ball: states, aim and shot, impulses, lives and resets, the ray fan inside test and the
// physics step.
#include "holvi/holvi_level_ball.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/scene_object.h"
#include "engine/time.h"
#include "engine/transform.h"
#include "holvi/config_mgr.h"
#include "holvi/holvi_input_mgr.h"
#include "holvi/holvi_level_mgr.h"
#include "holvi/holvi_sfx_mgr.h"
#include "holvi/progress_mgr.h"
#include "holvi/vibration_mgr.h"
#include "physics3d/physics.h"

namespace CasualGame::Holvi {

using engine::Vector3;

namespace {

std::string Text(Vector3 v) {
    std::ostringstream out;
    out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return out.str();
}

// Avoids dividing by a near-zero length, as happens when a press has not moved yet or the ball is
// at rest.
Vector3 UnitOrZero(Vector3 v) {
    float m = v.Magnitude();
    return m < 0.00001f ? Vector3::Zero() : v / m;
}

// Dereferences the instance directly, so a ConfigMgr must exist before any ball code runs.
ConfigMgr& Config() {
    return *ConfigMgr::Instance();
}

}  // namespace

void HolviLevel_Ball::Awake() {
    rb = GetComponent<engine::Rigidbody>();
    fireForce = Config().ballFireForce;
    bounceForce = Config().ballBounceForce;
}

void HolviLevel_Ball::Start() {
    feelPlayer = GetComponent<feedback::FeedbackPlayer>();
    lineRenderer = Owner().GetComponentInChildren<render::LineRenderer>(true);
    rb = GetComponent<engine::Rigidbody>();
    TamskG::TamskGame::RegisterOnAsyncInited([self = engine::Handle<HolviLevel_Ball>(this)] {
        if (self) self->OnAsyncInited();
    });
    ResetLife();
    if (lineRenderer) lineRenderer->Owner().SetActive(false);
    linePositions = {};
}

// Finishes the setup that needs the other managers. screenSqrt is set before the input is
// subscribed because PointerPosition scales by it.
void HolviLevel_Ball::OnAsyncInited() {
    // Geometric mean of the screen sides: 1080x1920 gives 1440, so a 144 pixel drag measures 0.1
    // in any direction. Dividing each axis by its own side would distort the aim angle.
    screenSqrt = std::sqrt(float(engine::Application::ScreenWidth()) *
                           float(engine::Application::ScreenHeight()));
    if (screenSqrt <= 0) screenSqrt = 1;
    if (auto* input = TamskG::TamskGame::GetMgr<HolviInputMgr>()) {
        Listen(*input, true);
        subscribed = true;
    }
    fireForce = Config().ballFireForce;
    bounceForce = Config().ballBounceForce;
    ResetBall();
    ResetLife();
    hearts.clear();
    if (auto* group = HeartGroup()) hearts = group->GetComponentsInChildren<ui::Image>(true);
}

// Unsubscribes only if the ball had subscribed and the game is not being torn down, so that no
// manager is asked for during shutdown.
void HolviLevel_Ball::OnDestroy() {
    TamskG::TamskMono::OnDestroy();
    if (!subscribed || !TamskG::TamskGame::Instance()) return;
    if (HolviInputMgr::ApplicationIsQuitting()) return;
    if (auto* input = TamskG::TamskGame::GetMgr<HolviInputMgr>()) Listen(*input, false);
}

// Adding and removing go through the same bindings of this object and method, so a handler added
// here must also be removed here or it outlives the ball.
void HolviLevel_Ball::Listen(HolviInputMgr& input, bool on) {
    auto down = engine::Callback<void()>::Bind(this, &HolviLevel_Ball::OnPointerDown);
    auto up = engine::Callback<void()>::Bind(this, &HolviLevel_Ball::OnPointerUp);
    auto drag = engine::Callback<void(engine::Vector2)>::Bind(this, &HolviLevel_Ball::OnDrag);
    if (on) {
        input.onPointerDown.AddListener(down);
        input.onPointerUp.AddListener(up);
        input.onDrag.AddListener(drag);
    } else {
        input.onPointerDown.RemoveListener(down);
        input.onPointerUp.RemoveListener(up);
        input.onDrag.RemoveListener(drag);
    }
}

engine::SceneObject* HolviLevel_Ball::HeartGroup() const {
    return Owner().FindByPath("Point Light/Canvas/Group").Get();
}

// False when the input hub holds no pointer data. The hub clears it only after its release
// listeners have run, so OnPointerUp can still read the position.
bool HolviLevel_Ball::PointerPosition(engine::Vector2& out) const {
    auto* input = TamskG::TamskGame::GetMgr<HolviInputMgr>();
    if (!input || !input->ped) return false;
    out = input->ped->position * (1 / screenSqrt);
    return true;
}

// The press point becomes the origin of the aim. Input is ignored from the shot until ResetBall
// clears fired.
void HolviLevel_Ball::OnPointerDown() {
    if (fired) return;
    engine::Vector2 p;
    if (!PointerPosition(p)) return;
    donwPos = p;
    if (lineRenderer) lineRenderer->Owner().SetActive(true);
    UpdateLine();
}

void HolviLevel_Ball::OnDrag(engine::Vector2) {
    if (fired) return;
    UpdateLine();
}

void HolviLevel_Ball::UpdateLine() {
    engine::Vector2 p;
    if (!PointerPosition(p)) return;
    engine::Vector2 d = p - donwPos;
    const float maxFire = Config().balMaxFire;
    // Shortens a long drag to balMaxFire and keeps its direction, matching the limit in Fire, so
    // the line shows the strength really shot.
    if (d.Magnitude() > maxFire) d = d * (maxFire / d.Magnitude());
    // The shot goes opposite to the drag, with screen y mapped to world z: a downward drag of (0,
    // -0.1) aims at (0, 0, 0.1).
    const Vector3 aim{-d.x, 0, -d.y};
    const Vector3 u = UnitOrZero(aim);
    linePositions[0] = u * 0.3f;
    // The line grows with the pull: a drag of 0.1 ends it at 0.2 + 0.7 = 0.9 along the aim, and
    // the width below becomes 0.05 + 0.2 = 0.25.
    linePositions[1] = u * 0.2f + aim * 7;
    if (!lineRenderer) return;
    lineRenderer->SetPositionCount(2);
    lineRenderer->SetPosition(0, linePositions[0]);
    lineRenderer->SetPosition(1, linePositions[1]);
    // Keeps the aim line from turning with the rolling ball.
    lineRenderer->GetTransform().SetRotation(engine::Quaternion::Identity());
    lineRenderer->startWidth = 0.5f * d.Magnitude() + 0.2f;
    lineRenderer->endWidth = 0;
}

void HolviLevel_Ball::OnPointerUp() {
    if (fired) return;
    if (auto* sfx = TamskG::TamskGame::GetMgr<UI::HolviSfxMgr>())
        sfx->PlaySfxForAWhile("ball_shoot", 2, 1);
    if (lineRenderer) lineRenderer->Owner().SetActive(false);
    engine::Vector2 p;
    if (!PointerPosition(p)) return;
    const engine::Vector2 d = p - donwPos;
    // A release this close to the press counts as a tap and leaves the ball ready to aim again; on
    // a 1080x1920 screen the limit is 28.8 pixels.
    if (d.Magnitude() <= 0.02f) return;
    std::ostringstream text;
    text << "fire!  (" << d.x << ", " << d.y << ")";
    engine::Log::Info(text.str());
    Fire(d);
    // Blocks further aiming and arms the at-rest check in FixedUpdate.
    fired = true;
}

// The failed flag makes an attempt cost one life however often this is called. With lives left
// ResetBall clears the flag for the next attempt; on the last life it stays set and the run fails.
// Testing mode takes no life.
void HolviLevel_Ball::FailOnce() {
    if (passed) return;
    if (!failed) {
        failed = true;
        auto* progress = TamskG::TamskGame::GetMgr<ProgressMgr>();
        if (!progress || !progress->isTesting) --lifeCount;
        engine::Log::Info("failed : " + std::to_string(lifeCount));
        if (lifeCount <= 0) {
            StopBall();
            if (progress) progress->FireFailRun();
        } else {
            ResetBall();
        }
    }
    SyncHeartUI();
}

// Prepares a new attempt without touching the lives. The trail is hidden before the ball is moved
// and shown again by AfterReset, so the jump to the start leaves no streak.
void HolviLevel_Ball::ResetBall() {
    if (trail) trail->Owner().SetActive(false);
    outTimer = firedTimer = v = 0;
    passed = failed = fired = canUp = false;
    auto* levels = TamskG::TamskGame::GetMgr<HolviLevelMgr>();
    HolviTamskLevel* level = levels ? levels->curLevel.Get() : nullptr;
    if (HolviTamskLevelPart* part = level ? level->curPart() : nullptr) {
        const auto& t = part->GetTransform();
        // Sits 0.2 above the part's start point along the part's own up axis, which also holds for
        // a tilted part. Without a current part the ball stays where it is.
        GetTransform().SetPosition(t.TransformPoint(part->posStart) + t.Up() * 0.2f);
    }
    GetTransform().SetRotation(engine::Quaternion::Identity());
    if (rb) {
        rb->SetVelocity({});
        rb->SetAngularVelocity({});
    }
    // Also lifts the position and rotation freezes that StopBall may have set.
    SetState(0);
    StartRoutine(AfterReset());
}

engine::Task<void> HolviLevel_Ball::AfterReset() {
    co_await engine::WaitSeconds(0.25);
    if (auto* vibration = TamskG::TamskGame::GetMgr<VibrationMgr>())
        vibration->PlayPreset(HapticType::LightImpact);
    if (trail) trail->Owner().SetActive(true);
}

void HolviLevel_Ball::ResetLife() {
    lifeCount = Config().heartSize;
    SyncHeartUI();
}

void HolviLevel_Ball::SyncHeartUI() {
    // Hearts go out from the end of the list: with lifeCount 2 and three images, 0 and 1 stay
    // active and 2 is hidden.
    for (size_t i = 0; i < hearts.size(); ++i)
        if (hearts[i]) hearts[i]->Owner().SetActive(int32_t(i) < lifeCount);
}

// Hides and pins the ball in place; the freezes last until SetState is called with a value from 0
// to 3.
void HolviLevel_Ball::StopBall() {
    if (light) light->SetEnabled(false);
    if (meshRenderer) meshRenderer->SetEnabled(false);
    if (!rb) return;
    rb->SetVelocity({});
    rb->freezePositionX = rb->freezePositionY = rb->freezePositionZ = true;
    rb->freezeRotationX = rb->freezeRotationY = rb->freezeRotationZ = true;
}

void HolviLevel_Ball::OpenUI() {
    if (auto* group = HeartGroup()) group->SetActive(true);
}

void HolviLevel_Ball::CloseUI() {
    if (auto* group = HeartGroup()) group->SetActive(false);
}

// A value outside 0 to 3 is stored but changes nothing else. State 0 alone uses phyMat, state 1
// alone uses ballDrag2 and cannot turn about x or z, and state 2 hands the horizontal speed over
// to v.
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
        // Only the horizontal part counts: a velocity of (3, -2, 4) gives v = 5, the speed
        // FixedUpdate then maintains.
        v = Vector3{vel.x, 0, vel.z}.Magnitude();
    }
}

void HolviLevel_Ball::Fire(engine::Vector2 input) {
    const float maxFire = Config().balMaxFire;
    if (input.Magnitude() > maxFire) input = input * (maxFire / input.Magnitude());
    if (!rb) return;
    const Vector3 impulse = Vector3{-input.x, 0, -input.y} * fireForce;
    // In state 2 FixedUpdate rebuilds the horizontal velocity from v, so an impulse alone would be
    // overwritten. The velocity is set to what the impulse gives a body at rest, and v is updated
    // to match.
    if (state == 2) {
        rb->SetVelocity(impulse / rb->mass);
        v = rb->Velocity().Magnitude();
    } else {
        rb->AddForce(impulse, engine::ForceMode::Impulse);
    }
}

void HolviLevel_Ball::Bounce(Vector3 forceDir) {
    if (bounceTimer > 0 || !rb) return;
    // A short lockout, counted down in Update, so several contacts of one hit push the ball once.
    bounceTimer = 0.1f;
    const Vector3 before = rb->Velocity();
    const Vector3 push = forceDir * bounceForce;
    Vector3 after = before;
    if (state == 2) {
        // Here the bounce only adds speed; the direction stays that of the body's velocity, which
        // FixedUpdate reads. forceDir matters for the push in the other states.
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

// Casts 90 horizontal rays 4 degrees apart, a full circle, and answers inside only if each meets a
// wall within 100 units; the first miss ends the search. The random offset turns the fan from call
// to call, so a gap narrower than the spacing is not missed every time.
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
    const float dt = float(engine::Time::DeltaTime());
    if (bounceTimer > 0) bounceTimer -= dt;
    if (isInside) {
        outTimer = 0;
    } else {
        // Time outside counts only on the ground and starts again when the ball is airborne, so
        // flying over a gap costs nothing. isInside and grounded come from the last FixedUpdate.
        outTimer = grounded ? outTimer + dt : 0;
        if (outTimer > 1 && lifeCount > 0 && !failed && !passed) FailOnce();
    }
}

// Runs after the frame's updates and sets world rotations, so the light stays above the ball and
// the mesh keeps facing one way while the body rolls.
void HolviLevel_Ball::LateUpdate() {
    if (light) {
        light->GetTransform().SetPosition(GetTransform().Position() + Vector3{0, 0.5f, 0});
        light->GetTransform().SetRotation(engine::Quaternion::Identity());
    }
    if (meshRenderer)
        meshRenderer->GetTransform().SetRotation(engine::Quaternion::Euler(90, -90, 90));
}

void HolviLevel_Ball::FixedUpdate() {
    if (!rb) return;
    const float dt = float(engine::Time::FixedDeltaTime());
    Vector3 vel = rb->Velocity();
    // Without canUp the ball may not rise, so upward speed from a collision is removed at the next
    // step; falling is left alone.
    if (!canUp && vel.y > 0) {
        vel.y = 0;
        rb->SetVelocity(vel);
    }
    isInside = JudgeInsideOrOutside();
    // Applied as a force, so the resulting acceleration is ballGravity divided by the mass.
    rb->AddForce(Vector3{0, -Config().ballGravity, 0}, engine::ForceMode::Force);

    const bool wasGrounded = grounded;
    engine::RaycastHit hit;
    // The probe starts above the centre so that it does not begin inside the ground. Its lowest
    // reach is 0.3 - 0.45 - 0.2 = -0.35, that is 0.35 below the centre.
    grounded = engine::Physics::SphereCast(rb->GetTransform().Position() + Vector3{0, 0.3f, 0},
                                           0.2f, Vector3{0, -1, 0}, hit, 0.45f, kGroundProbeMask);
    if (!grounded) flyTimer += dt;
    if (!wasGrounded && grounded) {
        // Only a flight longer than 0.3 s ends the permitted rise and returns the ball to state 0;
        // a brief loss of contact just clears the timer.
        if (flyTimer > 0.3f && canUp) {
            engine::Log::Info("Land");
            canUp = false;
            SetState(0);
        }
        flyTimer = 0;
    }

    // The dot product is the squared speed, so the limit is about 0.71 units per second. Slow time
    // gathered on the ground beyond 1 s ends the attempt.
    if (fired && Vector3::Dot(rb->Velocity(), rb->Velocity()) < 0.5f) {
        firedTimer = grounded ? firedTimer + dt : 0;
        if (firedTimer > 1 && !passed) {
            rb->SetVelocity({});
            FailOnce();
        }
    }

    // If the check above has just reset the ball, fired is already false and this is skipped, so
    // the cleared velocity stays.
    if (state == 2 && fired) {
        // Dividing lets the speed shrink without ever turning negative: v = 10 with drag 0.5 and a
        // 0.02 s step gives 10 / 1.01 = 9.9.
        v = v / (1 + rb->drag * dt);
        Vector3 cur = rb->Velocity();
        // The heading comes from the body, so turns made by collisions are kept while v sets the
        // speed. With no horizontal motion there is no heading and the result stays zero.
        Vector3 flat = UnitOrZero(Vector3{cur.x, 0, cur.z}) * v;
        rb->SetVelocity({flat.x, cur.y, flat.z});
    }
    lastFrameVelocity = rb->Velocity();
}

}  // namespace CasualGame::Holvi

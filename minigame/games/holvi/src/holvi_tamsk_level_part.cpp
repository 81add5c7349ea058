// Level part: set-up from the template's children, view states and colours, and the hole
// handlers.
#include "holvi/holvi_tamsk_level_part.h"

#include "engine/scene_object.h"
#include "engine/transform.h"
#include "holvi/config_mgr.h"
#include "holvi/holvi_extension.h"
#include "holvi/holvi_level_ball.h"
#include "holvi/holvi_level_parts.h"
#include "holvi/holvi_tamsk_level.h"
#include "physics3d/physics.h"
#include "physics3d/rigidbody.h"

namespace CasualGame::Holvi {

using engine::Vector3;
namespace MonoFunc = TamskG::MonoFunc;

namespace {

constexpr const char* kPlayerTag = "Player";
// Parts waiting below the current one share this fixed grey, whatever the level's own colour pair
// is.
const engine::Color kNextColor{0.31f, 0.29f, 0.29f, 1};
const engine::Color kNextEmission{0.13f, 0.13f, 0.13f, 1};

// Returns zero for a vector shorter than 0.00001, so a ball at rest or exactly at the centre
// causes no division by zero.
Vector3 UnitOrZero(Vector3 v) {
    const float m = v.Magnitude();
    return m < 0.00001f ? Vector3::Zero() : v / m;
}

// The ball behind a trigger contact: a collider tagged as the player, ball found up its parents.
HolviLevel_Ball* BallOfCollider(engine::Collider& other) {
    if (!other.Owner().CompareTag(kPlayerTag)) return nullptr;
    return other.Owner().GetComponentInParent<HolviLevel_Ball>().Get();
}

// The ball behind a collision: a body tagged as the player that carries the ball.
HolviLevel_Ball* BallOfCollision(const engine::Collision& collision) {
    engine::Rigidbody* body = collision.rigidbody.Get();
    if (!body || !body->Owner().CompareTag(kPlayerTag)) return nullptr;
    return body->GetComponent<HolviLevel_Ball>().Get();
}

}  // namespace

// Looks up the renderers first, then wires the triggers only if the part has both a ball and a
// ground; without either, it stays a view with no hole handling.
void HolviTamskLevelPart::Awake() {
    auto& self = Owner();
    holviBall = self.GetComponentInChildren<HolviLevel_Ball>(true);
    engine::ObjectHandle ground = self.FindByPath("HolviGround");
    holviGround =
        ground ? ground->GetComponent<render::Renderer>() : engine::Handle<render::Renderer>();
    if (auto hole2 = self.FindByPath("HolviGround/Hole2"))
        holviGround2 = hole2->GetComponent<render::Renderer>();
    if (auto bg = self.FindByPath("HolviGround/PlaneBg"))
        holviGround3 = bg->GetComponent<render::Renderer>();
    if (!holviBall || !ground) return;

    // The listeners capture a handle and test it, since a relay may still fire after this part is
    // destroyed.
    const engine::Handle<HolviTamskLevelPart> me(this);
    if (auto hole = self.GetComponentInChildren<HolviLevel_Hole>(true)) {
        holeFallOnTriggerEnter = hole->holeFallOnTriggerEnter;
        holeAreaOnTriggerEnter = hole->holeAreaOnTriggerEnter;
    }
    if (holeFallOnTriggerEnter)
        holeFallOnTriggerEnter->onTriggerEnter.AddListener([me](engine::Collider& c) {
            if (me) me->OnHoleFall(c);
        });
    if (holeAreaOnTriggerEnter) {
        holeAreaOnTriggerEnter->onTriggerEnter.AddListener([me](engine::Collider& c) {
            if (me) me->OnHoleAreaEnter(c);
        });
        // The exit and stay relays are put on the same object as the enter relay, so the three
        // handlers follow one trigger volume.
        auto& area = holeAreaOnTriggerEnter->Owner();
        HolviExtension::GetOrAddComponent<MonoFunc::TamskFunc_OnTriggerExit>(area)
            ->onTriggerExit.AddListener([me](engine::Collider& c) {
                if (me) me->OnHoleAreaExit(c);
            });
        HolviExtension::GetOrAddComponent<MonoFunc::TamskFunc_OnTriggerStay>(area)
            ->onTriggerStay.AddListener([me](engine::Collider& c) {
                if (me) me->OnHoleAreaStay(c);
            });
    }

    // Start and end are stored in the part's local space, so they remain right after the level
    // moves the part. The ball marks the start and must be measured here, before Gen takes it out
    // of the first part.
    posStart = GetTransform().InverseTransformPoint(holviBall->GetTransform().Position());
    posEnd = GetTransform().InverseTransformPoint(ground->GetTransform().Position());
    holviBall->Owner().SetActive(false);

    if (auto edge = HoleEdge()) {
        HolviExtension::GetOrAddComponent<MonoFunc::TamskFunc_OnCollideStay>(*edge)
            ->onCollideStay.AddListener([me](const engine::Collision& c) {
                if (me) me->OnHoleEdgeStay(c);
            });
        HolviExtension::GetOrAddComponent<MonoFunc::TamskFunc_OnCollideEnter>(*edge)
            ->onCollideEnter.AddListener([me](const engine::Collision& c) {
                if (me) me->OnHoleEdgeEnter(c);
            });
    }
}

engine::ObjectHandle HolviTamskLevelPart::HoleEdge() const {
    return Owner().FindByPath("HolviGround/HoleEdge");
}

engine::Handle<engine::BoxCollider> HolviTamskLevelPart::PlaneCollider() const {
    auto plane = Owner().FindByPath("HolviGround/Plane");
    return plane ? plane->GetComponent<engine::BoxCollider>()
                 : engine::Handle<engine::BoxCollider>();
}

// One property block serves the three renderers, and those that were not found are skipped. Being
// a block, it colours this part without changing a shared material.
void HolviTamskLevelPart::ApplyColors(engine::Color color, engine::Color emission) {
    if (!matBlock) matBlock.emplace();
    matBlock->SetColor("_Color", color);
    matBlock->SetColor("_EmissionColor", emission);
    for (auto* r : {holviGround.Get(), holviGround2.Get(), holviGround3.Get()})
        if (r) r->SetPropertyBlock(*matBlock);
}

// Hide changes nothing, and Current needs the level, whose computed colours it reads.
void HolviTamskLevelPart::SetColor(EState state) {
    if (state == EState::Current) {
        if (level) ApplyColors(level->groundColor, level->groundEmissionColor);
    } else if (state == EState::Next) {
        ApplyColors(kNextColor, kNextEmission);
    }
}

// Switches the direct children as a group, then turns the ground and the second hole renderer back
// on for a Next part, which shows those without its walls. The ball is left out because the level
// decides when it is active.
void HolviTamskLevelPart::SetState(EState state) {
    const engine::SceneObject* ballObject = holviBall ? &holviBall->Owner() : nullptr;
    const bool on = state == EState::Current;
    for (const engine::ObjectHandle& child : Owner().Children())
        if (child.Get() != ballObject) child->SetActive(on);
    if (state == EState::Hide) return;
    if (holviGround) holviGround->Owner().SetActive(true);
    if (holviGround2) holviGround2->Owner().SetActive(true);
    SetColor(state);
}

// Replaces the stored block with one that holds only the base colour, so an earlier emission
// override goes away until ApplyColors sets a new one. It uses the unmixed colour of the pair,
// unlike SetColor.
void HolviTamskLevelPart::SyncColor() {
    if (!level) return;
    render::MaterialPropertyBlock block;
    block.SetColor("_Color", level->colorPair.groundColor);
    matBlock = block;
    if (holviGround) holviGround->SetPropertyBlock(block);
    if (holviGround3) holviGround3->SetPropertyBlock(block);
}

// Accepts only a ball heading for the hole, judged in the horizontal plane. With the ball 1 unit
// along x from the edge and velocity -2, the product is -2 and it enters; at rest or moving away
// it is 0 or more and nothing happens.
void HolviTamskLevelPart::OnHoleAreaEnter(engine::Collider& other) {
    HolviLevel_Ball* ball = BallOfCollider(other);
    auto edge = HoleEdge();
    if (!ball || !ball->rb || !edge) return;
    const Vector3 toBall = ball->GetTransform().Position() - edge->GetTransform().Position();
    const Vector3 vel = ball->rb->Velocity();
    if (toBall.x * vel.x + toBall.z * vel.z >= 0) return;
    ball->SetState(1);
    // Collision with the plane is turned off so that the ball can sink through it into the hole.
    // OnHoleAreaExit has to turn it back on, or the ball would fall through the ground afterwards.
    if (auto plane = PlaneCollider()) engine::Physics::IgnoreCollision(other, *plane, true);
}

// Adds a steady downward pull for as long as the ball is inside. It also sets passed, which stops
// a death wall from taking a life during that time.
void HolviTamskLevelPart::OnHoleAreaStay(engine::Collider& other) {
    HolviLevel_Ball* ball = BallOfCollider(other);
    if (!ball) return;
    if (ball->rb)
        ball->rb->AddForce({0, -ConfigMgr::Instance()->holeAreaGravity, 0},
                           engine::ForceMode::Force);
    ball->passed = true;
}

// Undoes what enter and stay set up, so a ball that rolls across the hole and out again is back in
// normal play with both timers at zero. It runs even for a ball that enter turned down, where
// restoring the collision changes nothing.
void HolviTamskLevelPart::OnHoleAreaExit(engine::Collider& other) {
    HolviLevel_Ball* ball = BallOfCollider(other);
    if (!ball) return;
    ball->SetState(0);
    if (auto plane = PlaneCollider()) engine::Physics::IgnoreCollision(other, *plane, false);
    ball->outTimer = 0;
    ball->firedTimer = 0;
    ball->passed = false;
}

// Sums three forces: 5 outward from the hole centre, holeEdgeAcc along the motion and
// holeEdgeGravity downward. Directions are normalised, so distance and speed do not affect the
// strength.
void HolviTamskLevelPart::OnHoleEdgeStay(const engine::Collision& collision) {
    HolviLevel_Ball* ball = BallOfCollision(collision);
    auto edge = HoleEdge();
    if (!ball || !edge) return;
    const auto& cfg = *ConfigMgr::Instance();
    Vector3 out = ball->GetTransform().Position() - edge->GetTransform().Position();
    // Dropping y keeps the outward push horizontal: an offset of (0, 2, 3) gives a force of (0, 0,
    // 5).
    out.y = 0;
    // The body can be dereferenced because BallOfCollision returns null when the collision has
    // none.
    engine::Rigidbody& body = *collision.rigidbody;
    const Vector3 force = UnitOrZero(out) * 5 + UnitOrZero(body.Velocity()) * cfg.holeEdgeAcc +
                          Vector3{0, -cfg.holeEdgeGravity, 0};
    body.AddForce(force, engine::ForceMode::Force);
}

// Removes the vertical speed on first touching the rim so the ball does not hop: (3, -2, 1)
// becomes (3, 0, 1). Horizontal motion is kept.
void HolviTamskLevelPart::OnHoleEdgeEnter(const engine::Collision& collision) {
    if (!BallOfCollision(collision)) return;
    engine::Rigidbody& body = *collision.rigidbody;
    body.GetTransform().SetRotation(engine::Quaternion::Identity());
    Vector3 vel = body.Velocity();
    vel.y = 0;
    body.SetVelocity(vel);
}

// Starts the move to the next part once. The curPart test ignores a ball falling through a part
// that is not being played, and isEnd is needed besides, because this part stays current for the
// first stretch of the routine and a second contact would start it again.
void HolviTamskLevelPart::OnHoleFall(engine::Collider& other) {
    if (!BallOfCollider(other) || isEnd || !level || level->curPart() != this) return;
    isEnd = true;
    level->NextPartTransition();
}

}  // namespace CasualGame::Holvi

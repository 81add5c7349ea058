// Ramp zones of the level parts.
#include "holvi/holvi_level_parts.h"

#include "engine/scene_object.h"
#include "holvi/holvi_level_ball.h"
#include "physics3d/collider.h"
#include "physics3d/collision.h"
#include "physics3d/rigidbody.h"

namespace CasualGame::Holvi {

namespace {

// The ball whose body the collider is attached to; colliders without a body do not count.
HolviLevel_Ball* BallOfBody(engine::Collider& other) {
    // The result is null at each miss: no body, another tag, or a tagged body without the ball
    // component.
    engine::Rigidbody* body = other.AttachedRigidbody().Get();
    if (!body || !body->Owner().CompareTag("Player")) return nullptr;
    return body->GetComponent<HolviLevel_Ball>().Get();
}

}  // namespace

// The listeners hold a handle to this component and test it, so an event raised after the
// component is gone does nothing.
void HolviLevel_Up::Awake() {
    const engine::Handle<HolviLevel_Up> me(this);
    if (tri)
        tri->onTriggerEnter.AddListener([me](engine::Collider& c) {
            if (me) me->OnTriEnter(c);
        });
    if (tri2)
        tri2->onTriggerExit.AddListener([me](engine::Collider& c) {
            if (me) me->OnTri2Exit(c);
        });
}

// The first contact counts like a lasting one, so canUp is set from the first step.
void HolviLevel_Up::OnCollisionEnter(const engine::Collision& collision) {
    OnCollisionStay(collision);
}

void HolviLevel_Up::OnCollisionStay(const engine::Collision& collision) {
    if (!collision.gameObject) return;
    if (auto ball = collision.gameObject->GetComponent<HolviLevel_Ball>()) ball->canUp = true;
}

// State 3 begins on entering tri and ends on leaving tri2, so leaving tri alone does not end it.
void HolviLevel_Up::OnTriEnter(engine::Collider& other) {
    if (HolviLevel_Ball* ball = BallOfBody(other)) {
        ball->canUp = true;
        ball->SetState(3);
    }
}

// Only the state goes back to 0; canUp stays set.
void HolviLevel_Up::OnTri2Exit(engine::Collider& other) {
    if (HolviLevel_Ball* ball = BallOfBody(other)) {
        ball->canUp = true;
        ball->SetState(0);
    }
}

}  // namespace CasualGame::Holvi

// Small components of the level part templates: the hole's two trigger relays, the ramp zone
// that lets the ball climb, and two markers without behaviour.
#pragma once

#include "engine/receivers.h"
#include "tamskg/mono_func.h"
#include "tamskg/tamskg.h"

namespace CasualGame::Holvi {

class HolviLevel_Hole : public TamskG::TamskMono {
public:
    // The fall trigger inside the hole and the wider trigger around it.
    engine::Handle<TamskG::MonoFunc::TamskFunc_OnTriggerEnter> holeFallOnTriggerEnter;
    engine::Handle<TamskG::MonoFunc::TamskFunc_OnTriggerEnter> holeAreaOnTriggerEnter;
};

// A ramp: touching its collider, or entering tri, lets the ball rise (canUp) and puts it in its
// ramp state; leaving tri2 puts it back in its normal state (canUp stays set).
class HolviLevel_Up : public TamskG::TamskMono, public engine::CollisionReceiver {
public:
    engine::Handle<TamskG::MonoFunc::TamskFunc_OnTriggerEnter> tri;
    engine::Handle<TamskG::MonoFunc::TamskFunc_OnTriggerExit> tri2;

    void OnCollisionEnter(const engine::Collision& collision) override;
    void OnCollisionStay(const engine::Collision& collision) override;

protected:
    void Awake() override;

private:
    void OnTriEnter(engine::Collider& other);
    void OnTri2Exit(engine::Collider& other);
};

class HolviLevel_Frag : public TamskG::TamskMono {};
class HolviLevel_SteepHill : public TamskG::TamskMono {};

}  // namespace CasualGame::Holvi

// HolviTamskLevelPart: one part of a level (a floor with a hole and its walls), its view states
// and colours, and the hole's handlers that pull the ball in and end the part.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/math.h"
#include "physics3d/collider.h"
#include "physics3d/collision.h"
#include "render/renderer.h"
#include "tamskg/mono_func.h"
#include "tamskg/tamskg.h"

namespace CasualGame::Holvi {

class HolviTamskLevel;
class HolviLevel_Ball;

class HolviTamskLevelPart : public TamskG::TamskMono {
public:
    enum class EState { Hide = 0, Current = 1, Next = 2 };

    int32_t index = 0;  // position in the level; -1 for the background slab
    engine::Handle<HolviTamskLevel> level;
    engine::Handle<render::Renderer> holviGround;   // "HolviGround"
    engine::Handle<render::Renderer> holviGround3;  // "HolviGround/PlaneBg", optional
    engine::Handle<render::Renderer> holviGround2;  // "HolviGround/Hole2", optional
    engine::Handle<HolviLevel_Ball> holviBall;
    engine::Handle<TamskG::MonoFunc::TamskFunc_OnTriggerEnter> holeFallOnTriggerEnter;
    engine::Handle<TamskG::MonoFunc::TamskFunc_OnTriggerEnter> holeAreaOnTriggerEnter;
    engine::Vector3 posStart;  // part space: where the ball starts
    engine::Vector3 posEnd;    // part space: the ground's origin, above the next part
    bool isEnd = false;        // the hole was reached; never cleared
    std::optional<render::MaterialPropertyBlock> matBlock;

    // Hide: every direct child but the ball's object off. Current / Next: those children on or
    // off, the ground renderers on, and the level's ground colours or the grey of a next part.
    void SetState(EState state);
    // The colours of SetState for Current or Next, without touching the children.
    void SetColor(EState state);
    // A fresh block with the level's ground colour on the ground and its background.
    void SyncColor();

    // Hole handlers, subscribed to the part's relays at set-up.
    void OnHoleAreaEnter(engine::Collider& other);
    void OnHoleAreaStay(engine::Collider& other);
    void OnHoleAreaExit(engine::Collider& other);
    void OnHoleEdgeStay(const engine::Collision& collision);
    void OnHoleEdgeEnter(const engine::Collision& collision);
    void OnHoleFall(engine::Collider& other);

protected:
    void Awake() override;

private:
    void ApplyColors(engine::Color color, engine::Color emission);
    engine::ObjectHandle HoleEdge() const;
    engine::Handle<engine::BoxCollider> PlaneCollider() const;
};

}  // namespace CasualGame::Holvi

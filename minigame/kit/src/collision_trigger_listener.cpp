// The combined listener's phase, its per-frame count-down and RemoveAll.
#include "kit/collision_trigger_listener.h"

#include <engine/random.h>

namespace Drell::MiniGameBase {

// Finds or adds the listener on an object and runs its frame count-down, which starts at a random
// phase so that listeners created together need not reach zero together. With FilterFrameCount 3
// the counter goes 3, 2, 1, 0 and back to 3, a cycle of four frames.
CollisionTriggerListener* CollisionTriggerListener::Get(engine::ObjectHandle go) {
    engine::SceneObject* o = go.Get();
    if (!o) return nullptr;
    if (auto existing = o->GetComponent<CollisionTriggerListener>()) return existing.Get();
    return o->AddComponent<CollisionTriggerListener>().Get();
}

void CollisionTriggerListener::OnCreated() {
    currentFilterFrameCount = engine::Random::Range(0, FilterFrameCount);
}

void CollisionTriggerListener::Update() {
    if (--currentFilterFrameCount < 0) currentFilterFrameCount = FilterFrameCount;
}

void CollisionTriggerListener::RemoveAll() {
    for (auto& [name, events] : mEvents) {
        events->RemoveAllListeners();
        // During a dispatch the holder is moved to retired_, so it outlives the clear below while
        // its listeners may still be running.
        if (dispatching_ > 0) retired_.push_back(std::move(events));
    }
    mEvents.clear();
}

}  // namespace Drell::MiniGameBase

// Delivery of particle collision and trigger calls through the engine's receivers.
#include "render/testing/particle_events.h"

#include "engine/receivers.h"

namespace render::testing {

// Forwards a collision to the receivers on both objects, naming to each side the other one, and a
// trigger to those on the system's owner alone; the caller decides when either happens, as no
// particle is examined here.
void ParticleCollision(ParticleSystem& system, engine::SceneObject& other) {
    engine::SceneObject& self = system.Owner();
    engine::DeliverTo<engine::ParticleReceiver>(
        self, [&](engine::ParticleReceiver& r) { r.OnParticleCollision(other); });
    engine::DeliverTo<engine::ParticleReceiver>(
        other, [&](engine::ParticleReceiver& r) { r.OnParticleCollision(self); });
}

void ParticleTrigger(ParticleSystem& system) {
    engine::DeliverTo<engine::ParticleReceiver>(
        system.Owner(), [](engine::ParticleReceiver& r) { r.OnParticleTrigger(); });
}

}  // namespace render::testing

// Test hooks for particle calls: what the engine's particle collision and trigger steps deliver.
#pragma once

#include "engine/scene_object.h"
#include "render/particle_system.h"

namespace render::testing {

// OnParticleCollision(other) on the system's object, then OnParticleCollision(system's object) on
// the object hit.
void ParticleCollision(ParticleSystem& system, engine::SceneObject& other);
// OnParticleTrigger on the system's object.
void ParticleTrigger(ParticleSystem& system);

}  // namespace render::testing

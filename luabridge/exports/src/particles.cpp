// Particle systems for scripts: the component and its main module (a copy read and written whole).
#include "export_groups.h"
#include "render/particle_system.h"

namespace Lua {

void RegisterParticleExports(BindingRegistry& registry) {
    using render::ParticleSystem;
    using M = ParticleSystem::MainModule;
    registry.Class<M>("Render.ParticleMainModule")
        .Field("duration", &M::duration)
        .Field("loop", &M::loop)
        .Field("startDelay", &M::startDelay)
        .Field("startLifetime", &M::startLifetime)
        .Field("startSpeed", &M::startSpeed)
        .Field("startSize", &M::startSize)
        .Field("startColor", &M::startColor)
        .Field("simulationSpeed", &M::simulationSpeed)
        .Field("maxParticles", &M::maxParticles)
        .Field("playOnAwake", &M::playOnAwake);
    registry.Class<ParticleSystem>("Render.ParticleSystem")
        .Base<engine::Component>()
        .Property(
            "main", [](const ParticleSystem& p) { return p.main; },
            [](ParticleSystem& p, const M& m) { p.main = m; })
        .Property("isPlaying", &ParticleSystem::IsPlaying)
        .Property("isPaused", &ParticleSystem::IsPaused)
        .Property("isStopped", &ParticleSystem::IsStopped)
        .Property("particleCount", &ParticleSystem::ParticleCount)
        .Property("time", &ParticleSystem::Time)
        .Method("IsAlive", &ParticleSystem::IsAlive)
        .Method("Play", [](ParticleSystem& p, std::optional<bool> c) { p.Play(c.value_or(true)); })
        .Method("Stop", [](ParticleSystem& p, std::optional<bool> c) { p.Stop(c.value_or(true)); })
        .Method("Pause",
                [](ParticleSystem& p, std::optional<bool> c) { p.Pause(c.value_or(true)); })
        .Method("Clear",
                [](ParticleSystem& p, std::optional<bool> c) { p.Clear(c.value_or(true)); })
        .Method("Emit", &ParticleSystem::Emit)
        .Method("Simulate", &ParticleSystem::Simulate);
}

}  // namespace Lua

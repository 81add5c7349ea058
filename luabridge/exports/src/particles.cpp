// Particle systems for scripts: the component, its main and shape modules (copies read and
// written whole) and the min-max colour setting.
#include "export_groups.h"
#include "render/particle_min_max_gradient.h"
#include "render/particle_shape_module.h"
#include "render/particle_system.h"

namespace Lua {

// Binds the types a particle system's members carry, then the component itself. A script changes a
// module in three steps: read main or shape into a local, edit the local's fields, and assign it
// back to the component. The playback methods take an optional flag that counts as true when left
// out.
void RegisterParticleExports(BindingRegistry& registry) {
    using render::ParticleSystem;
    using M = ParticleSystem::MainModule;
    // These fields belong to the copy a script holds. Writing ps.main.duration = 2 in one go
    // changes a temporary, and the system keeps its old duration until a whole module is assigned
    // to main.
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
    using G = render::ParticleMinMaxGradient;
    using GM = render::ParticleGradientMode;
    // Scripts see the names in this list, so a mode added to the engine enum has no script name
    // until it is added here too.
    registry.Enum<GM>("Render.ParticleGradientMode", {{"Color", GM::Color},
                                                      {"Gradient", GM::Gradient},
                                                      {"TwoColors", GM::TwoColors},
                                                      {"TwoGradients", GM::TwoGradients},
                                                      {"RandomColor", GM::RandomColor}});
    // TwoColors exposes the two-colour constructor as a named static beside the one bound
    // constructor. The color property is another name for colorMax: setting it leaves mode and
    // colorMin alone, so a red-to-green range set to blue becomes red to blue.
    registry.Class<G>("Render.ParticleMinMaxGradient")
        .Constructor<engine::Color>()
        .StaticMethod("TwoColors", [](engine::Color min, engine::Color max) { return G(min, max); })
        .Field("mode", &G::mode)
        .Field("colorMin", &G::colorMin)
        .Field("colorMax", &G::colorMax)
        .Field("gradientMin", &G::gradientMin)
        .Field("gradientMax", &G::gradientMax)
        .Property(
            "color", [](const G& g) { return g.colorMax; },
            [](G& g, engine::Color c) { g.colorMax = c; })
        .Method("Evaluate", [](const G& g, float time, std::optional<float> lerp) {
            // A lerp that is left out becomes 1, while an explicit 0 stays 0, because value_or
            // tests presence and not the number.
            return g.Evaluate(time, lerp.value_or(1));
        });
    using S = render::ParticleShapeModule;
    using ST = render::ParticleSystemShapeType;
    registry.Enum<ST>("Render.ParticleSystemShapeType", {{"Sphere", ST::Sphere},
                                                         {"Hemisphere", ST::Hemisphere},
                                                         {"Cone", ST::Cone},
                                                         {"Box", ST::Box},
                                                         {"Circle", ST::Circle},
                                                         {"Edge", ST::Edge},
                                                         {"Rectangle", ST::Rectangle}});
    // As with the main module, edits here take effect only once the module is assigned back to
    // shape.
    registry.Class<S>("Render.ParticleShapeModule")
        .Field("enabled", &S::enabled)
        .Field("shapeType", &S::shapeType)
        .Field("radius", &S::radius)
        .Field("radiusThickness", &S::radiusThickness)
        .Field("angle", &S::angle)
        .Field("arc", &S::arc)
        .Field("length", &S::length)
        .Field("position", &S::position)
        .Field("rotation", &S::rotation)
        .Field("scale", &S::scale)
        .Field("alignToDirection", &S::alignToDirection)
        .Field("randomDirectionAmount", &S::randomDirectionAmount);
    // The main and shape getters return by value, and the setters replace the whole module, so a
    // stale copy undoes newer edits: if a script takes copies a and b, turns loop off in a and
    // assigns a, then assigning b turns it on again. In Play, Stop, Pause and Clear an explicit
    // false is passed on as false. IsAlive, Emit and Simulate are bound directly, with no default
    // filled in here.
    registry.Class<ParticleSystem>("Render.ParticleSystem")
        .Base<engine::Component>()
        .Property(
            "main", [](const ParticleSystem& p) { return p.main; },
            [](ParticleSystem& p, const M& m) { p.main = m; })
        .Property(
            "shape", [](const ParticleSystem& p) { return p.shape; },
            [](ParticleSystem& p, const S& s) { p.shape = s; })
        .Property("isPlaying", &ParticleSystem::IsPlaying)
        .Property("isPaused", &ParticleSystem::IsPaused)
        .Property("isStopped", &ParticleSystem::IsStopped)
        .Property("particleCount", &ParticleSystem::ParticleCount)
        .Property("time", &ParticleSystem::Time)
        .Method<&ParticleSystem::IsAlive>("IsAlive")
        .Method("Play", [](ParticleSystem& p, std::optional<bool> c) { p.Play(c.value_or(true)); })
        .Method("Stop", [](ParticleSystem& p, std::optional<bool> c) { p.Stop(c.value_or(true)); })
        .Method("Pause",
                [](ParticleSystem& p, std::optional<bool> c) { p.Pause(c.value_or(true)); })
        .Method("Clear",
                [](ParticleSystem& p, std::optional<bool> c) { p.Clear(c.value_or(true)); })
        .Method<&ParticleSystem::Emit>("Emit")
        .Method<&ParticleSystem::Simulate>("Simulate");
}

}  // namespace Lua

// ParticleSystem: emitter state only. Particles are counted, aged by game time and dropped at the
// end of their lifetime; emission over time and bursts from Emit add to them up to maxParticles.
// Collision and trigger calls reach receivers only from the render testing hooks.
#pragma once

#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "render/particle_shape_module.h"

namespace render {

enum class ParticleStopBehavior { StopEmitting, StopEmittingAndClear };

class ParticleSystem : public engine::Component {
public:
    struct MainModule {
        float duration = 5;
        bool loop = true;
        float startDelay = 0;
        float startLifetime = 5;
        float startSpeed = 5;
        float startSize = 1;
        engine::Color startColor = engine::Color::White();
        float simulationSpeed = 1;
        int maxParticles = 1000;
        bool playOnAwake = true;
    };
    struct EmissionModule {
        bool enabled = true;
        float rateOverTime = 10;
    };
    MainModule main;
    EmissionModule emission;
    ParticleShapeModule shape;

    bool IsPlaying() const { return playing_; }
    bool IsPaused() const { return paused_; }
    bool IsStopped() const { return !playing_ && !paused_; }
    // Alive (emitting or holding particles): what a finished one-shot effect checks.
    bool IsAlive() const { return playing_ || !ages_.empty(); }
    int ParticleCount() const { return int(ages_.size()); }
    float Time() const { return time_; }

    // Play, Stop, Pause and Clear act on the child systems too unless withChildren is false.
    void Play(bool withChildren = true);
    void Stop(bool withChildren = true,
              ParticleStopBehavior behavior = ParticleStopBehavior::StopEmitting);
    void Pause(bool withChildren = true);
    void Clear(bool withChildren = true);
    // Adds count particles at once (up to maxParticles).
    void Emit(int count);
    // Advances by t seconds as if that much game time had passed.
    void Simulate(float t);

protected:
    void OnCreated() override;
    void Update() override;

private:
    template <class F>
    void ForTree(bool withChildren, F f);
    void Step(float dt);
    std::vector<float> ages_;
    float time_ = 0;
    float emit_carry_ = 0;
    bool playing_ = false;
    bool paused_ = false;
};

}  // namespace render

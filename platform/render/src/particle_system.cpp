// Particle emitter state: play/stop/pause/clear over the hierarchy, emission and ageing.
#include "render/particle_system.h"

#include <algorithm>
#include <cmath>

#include "engine/scene_object.h"
#include "engine/time.h"

namespace render {

// Runs a particle emitter as a clock, a play state and a list of particle ages; a particle here is
// nothing but its age. Play, Stop, Pause and Clear change that state on one system or, through
// this helper, on the systems found among the owner's children. Update and Simulate both feed
// Step, which ages and removes particles first and then emits new ones for the time just passed.
template <class F>
void ParticleSystem::ForTree(bool withChildren, F f) {
    if (!withChildren) {
        f(*this);
        return;
    }
    for (auto& ps : Owner().GetComponentsInChildren<ParticleSystem>(true))
        if (ps) f(*ps);
}

void ParticleSystem::OnCreated() {
    if (main.playOnAwake) {
        playing_ = true;
        time_ = 0;
    }
}

void ParticleSystem::Play(bool withChildren) {
    ForTree(withChildren, [](ParticleSystem& p) {
        // A paused system resumes with its clock and carry; one already playing starts over from
        // time 0.
        if (!p.paused_) {
            p.time_ = 0;
            p.emit_carry_ = 0;
        }
        p.playing_ = true;
        p.paused_ = false;
    });
}

void ParticleSystem::Stop(bool withChildren, ParticleStopBehavior behavior) {
    ForTree(withChildren, [behavior](ParticleSystem& p) {
        p.playing_ = false;
        p.paused_ = false;
        p.time_ = 0;
        if (behavior == ParticleStopBehavior::StopEmittingAndClear) p.ages_.clear();
    });
}

void ParticleSystem::Pause(bool withChildren) {
    ForTree(withChildren, [](ParticleSystem& p) {
        if (!p.playing_) return;
        p.playing_ = false;
        p.paused_ = true;
    });
}

void ParticleSystem::Clear(bool withChildren) {
    ForTree(withChildren, [](ParticleSystem& p) { p.ages_.clear(); });
}

void ParticleSystem::Emit(int count) {
    // Negative counts become 0 and anything above maxParticles is dropped, not queued.
    int room = std::max(0, main.maxParticles - ParticleCount());
    ages_.insert(ages_.end(), size_t(std::clamp(count, 0, room)), 0.0f);
}

void ParticleSystem::Simulate(float t) {
    if (t > 0) Step(t);
}

void ParticleSystem::Update() {
    // Pausing freezes the ages here, while Simulate still ages a paused system without emitting,
    // as playing_ is false.
    if (!paused_) Step(float(engine::Time::DeltaTime()));
}

void ParticleSystem::Step(float dt) {
    dt *= main.simulationSpeed;
    if (dt <= 0 || !std::isfinite(dt)) return;
    float life = std::max(main.startLifetime, 0.0f);
    for (float& a : ages_) a += dt;
    std::erase_if(ages_, [life](float a) { return a >= life; });
    // Ageing comes before this return so that particles already emitted die out after a stop.
    if (!playing_) return;
    float before = time_;
    time_ += dt;
    // Only the part of the step past the start delay emits, and without looping only up to the end
    // of the duration.
    float from = std::max(before, main.startDelay), to = time_;
    if (!main.loop) to = std::min(to, main.startDelay + main.duration);
    if (emission.enabled && to > from) {
        emit_carry_ += (to - from) * std::max(emission.rateOverTime, 0.0f);
        // The fraction is kept for later steps: at rate 10 and steps of 0.05, the first adds 0.5
        // and emits none, the second reaches 1 and emits one.
        int n = int(emit_carry_);
        emit_carry_ -= float(n);
        Emit(n);
    }
    if (!main.loop && time_ >= main.startDelay + main.duration) {
        playing_ = false;
        time_ = main.startDelay + main.duration;
    } else if (main.loop && main.duration > 0 && time_ >= main.startDelay + main.duration) {
        // Wraps to the end of the delay, so the delay is not repeated: delay 1, duration 5 and
        // time 6.2 give about 1.2.
        time_ = main.startDelay + std::fmod(time_ - main.startDelay, main.duration);
    }
}

}  // namespace render

// Particle systems: emission over game time, lifetime, one-shot end, stop/pause/clear over the
// hierarchy, and collision and trigger calls reaching receivers through the test hooks.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/receivers.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "engine/type_registry.h"
#include "render/particle_system.h"
#include "render/render_types.h"
#include "render/testing/particle_events.h"

namespace {

using render::ParticleSystem;

// Steps particle systems through engine frames of 0.25 s and counts the living particles, then
// checks how far stop, pause and clear reach, and where collision and trigger calls arrive.
// ParticleRecorder stores the names and the number of the calls it gets, which tells the tests
// which object was informed. The fixture starts the engine and registers the types before a test
// body adds a component.
class ParticleRecorder : public engine::Component, public engine::ParticleReceiver {
public:
    int triggers = 0;
    std::vector<std::string> hits;
    void OnParticleCollision(engine::SceneObject& other) override { hits.push_back(other.Name()); }
    void OnParticleTrigger() override { ++triggers; }
};

class ParticleSystemTest : public ::testing::Test {
protected:
    engine::testing::EngineFixture fixture{0.25};
    bool registered = [] {
        render::RegisterTypes();
        // The registry may still hold the recorder from an earlier test, so it is added only when
        // missing.
        if (!engine::TypeRegistry::Find("ParticleRecorder"))
            engine::TypeRegistry::Register<ParticleRecorder>("ParticleRecorder");
        return true;
    }();
};

TEST_F(ParticleSystemTest, EmitsOverTimeAgesOutAndOneShotsEnd) {
    auto o = engine::SceneObject::Create("fx");
    auto ps = o->AddComponent<ParticleSystem>();
    EXPECT_TRUE(ps->IsPlaying()) << "plays on awake";
    ps->main.loop = false;
    ps->main.duration = 1;
    ps->main.startLifetime = 1.1f;
    ps->emission.rateOverTime = 8;
    // 8 particles a second over 0.5 s make 4, which is two per frame.
    engine::Engine::RunFrames(2);  // 0.5 s
    EXPECT_EQ(ps->ParticleCount(), 4);
    engine::Engine::RunFrames(2);  // 1.0 s: the emitter ends
    EXPECT_EQ(ps->ParticleCount(), 8);
    EXPECT_FALSE(ps->IsPlaying());
    // The emitter has ended, but a system counts as alive while it still has particles.
    EXPECT_TRUE(ps->IsAlive());
    // At 2.0 s the pair born at 1.0 s is 1.0 s old, under the lifetime of 1.1 s, while the earlier
    // pairs are at least 1.25 s old and gone. One frame later the last pair reaches 1.25 s as
    // well.
    engine::Engine::RunFrames(4);  // the first ones have aged out
    EXPECT_EQ(ps->ParticleCount(), 2);
    engine::Engine::RunFrame();
    EXPECT_EQ(ps->ParticleCount(), 0);
    EXPECT_FALSE(ps->IsAlive());

    ps->main.maxParticles = 3;
    // Emit works on a system that has ended, but the cap wins: 10 are asked for and 3 made.
    ps->Emit(10);
    EXPECT_EQ(ps->ParticleCount(), 3);
}

TEST_F(ParticleSystemTest, StopPauseAndClearReachTheChildren) {
    auto root = engine::SceneObject::Create("fx");
    auto child = engine::SceneObject::Create("sparks");
    child->SetParent(root.Get());
    auto a = root->AddComponent<ParticleSystem>();
    auto b = child->AddComponent<ParticleSystem>();
    a->Emit(5);
    b->Emit(5);
    // With no argument the call also covers the systems on child objects, as do Play and Clear
    // below.
    a->Pause();
    EXPECT_TRUE(b->IsPaused());
    float t = b->Time();
    engine::Engine::RunFrame();
    EXPECT_EQ(b->Time(), t) << "paused systems stand still";
    a->Play();
    EXPECT_TRUE(b->IsPlaying());
    // The false limits the stop to this one system, so the child must go on playing.
    a->Stop(false, render::ParticleStopBehavior::StopEmittingAndClear);
    EXPECT_EQ(a->ParticleCount(), 0);
    EXPECT_TRUE(b->IsPlaying());
    a->Clear();
    EXPECT_EQ(b->ParticleCount(), 0);
}

// Each recorder has to hear the name of the other object: fx gets wall, and wall gets fx. A
// trigger names no partner and goes to the system's owner alone, so the wall's count stays 0.
TEST_F(ParticleSystemTest, CollisionReachesBothObjectsAndTriggerTheSystem) {
    auto fx = engine::SceneObject::Create("fx");
    auto wall = engine::SceneObject::Create("wall");
    auto ps = fx->AddComponent<ParticleSystem>();
    auto mine = fx->AddComponent<ParticleRecorder>();
    auto theirs = wall->AddComponent<ParticleRecorder>();
    render::testing::ParticleCollision(*ps, *wall);
    render::testing::ParticleTrigger(*ps);
    EXPECT_EQ(mine->hits, std::vector<std::string>{"wall"});
    EXPECT_EQ(theirs->hits, std::vector<std::string>{"fx"});
    EXPECT_EQ(mine->triggers, 1);
    EXPECT_EQ(theirs->triggers, 0);
}

}  // namespace

// Event sequences of animation-player states: firing in time order as a state plays through them
// (once, at the end, each pass of a loop), callbacks that throw or destroy the object, and the
// lock that keeps a sequence unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "animation/animation_player.h"
#include "animation/animation_types.h"
#include "animation/player_events.h"
#include "clips.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"

namespace {

using namespace animation;
using animation::testing::Clip;

// Plays clips on a real animation player with quarter-second frames and reads the order of fired
// events from a single string. Callbacks made by Note append their name to that string, so one
// comparison checks order, count and absence together. Three tests go through a playing state,
// while the lock test works on a bare sequence without a player.
class PlayerEventsTest : public ::testing::Test {
protected:
    PlayerEventsTest() { RegisterTypes(); }
    // A callback that writes its name into the journal.
    std::function<void()> Note(std::string name) {
        // The name is copied but the fixture is captured by pointer, so these callbacks must not
        // run after the test has ended.
        return [this, name] { fired += (fired.empty() ? "" : " ") + name; };
    }
    std::shared_ptr<PlayerState> PlayWithEvents(const AnimationClipPtr& clip, float speed = 1) {
        object = engine::SceneObject::Create("npc");
        player = object->AddComponent<AnimationPlayer>();
        auto state = player->Play(clip);
        state->speed = speed;
        // The sequence is attached before any frame has run, so an event at time 0 is still ahead
        // of the state.
        state->events = std::make_shared<PlayerEventSequence>();
        return state;
    }

    engine::testing::EngineFixture fixture{0.25};
    engine::ObjectHandle object;
    engine::Handle<AnimationPlayer> player;
    std::string fired;
};

TEST_F(PlayerEventsTest, EventsFireInTimeOrderAsTheStatePassesThemAndTheEndOnce) {
    auto state = PlayWithEvents(Clip("walk", 2.0f, WrapMode::Once));
    auto& events = *state->events;
    events.Add(0.6f, Note("c"));
    events.Add(0.25f, Note("a"));
    events.Add(0.6f, Note("d"));  // same time: after c
    events.Add(1.0f, Note("end"));
    events.Add(0.0f, Note("start"));
    struct After {
        int frame;  // each frame advances the state by 1/8
        const char* fired;
    };
    // A step includes its start and excludes its end. Frame 2 stops at 0.25, so "a" waits for
    // frame 3; frame 5 covers 0.5 to 0.625 and takes both events at 0.6. Frame 8 reaches 1, where
    // the end event fires although the step stops exactly there.
    const After rows[] = {{1, "start"},          {2, "start"},       {3, "start a"},
                          {4, "start a"},        {5, "start a c d"}, {7, "start a c d"},
                          {8, "start a c d end"}};
    int frame = 0;
    for (const After& row : rows) {
        // The rows give total frame numbers, so only the difference to the previous row is run.
        engine::Engine::RunFrames(row.frame - frame);
        frame = row.frame;
        EXPECT_EQ(fired, row.fired) << "after frame " << frame;
    }
    EXPECT_FALSE(state->IsPlaying());
    engine::Engine::RunFrames(4);
    EXPECT_EQ(fired, "start a c d end") << "a state held at its end fires nothing more";
}

TEST_F(PlayerEventsTest, ALoopingStateFiresItsEventsEachPassAndBackwardsNone) {
    // At 0.5 s a pass, each frame covers half of it: the first half holds "a" and the second "b".
    auto loop = Clip("spin", 0.5f, WrapMode::Loop);
    auto state = PlayWithEvents(loop);
    state->events->Add(0.75f, Note("b"));
    state->events->Add(0.25f, Note("a"));
    engine::Engine::RunFrames(6);  // three passes
    EXPECT_EQ(fired, "a b a b a b");

    fired.clear();
    // 0.25 s at speed 5 is 1.25 s, or 2.5 passes. From 3.0 to 5.5 the events lie at 3.25, 3.75,
    // 4.25, 4.75 and 5.25; the next "b" at 5.75 is beyond the step.
    state->speed = 5;  // one step covers two and a half passes, in order
    engine::Engine::RunFrame();
    EXPECT_EQ(fired, "a b a b a");

    fired.clear();
    // Time now runs down, so each step ends before it starts and the firing function returns at
    // once.
    state->speed = -1;
    engine::Engine::RunFrames(4);
    EXPECT_EQ(fired, "") << "events fire only while the state plays forwards";
}

TEST_F(PlayerEventsTest, ACallbackThatThrowsIsLoggedAndOneThatDestroysTheObjectEndsTheStep) {
    engine::LogCapture log;
    // The first frame covers 0 to 0.25 of this one-second clip, so all four events belong to the
    // same step.
    auto state = PlayWithEvents(Clip("hit", 1.0f, WrapMode::Once));
    state->events->Add(0.1f, [] { throw std::runtime_error("callback failed"); });
    state->events->Add(0.1f, Note("after throw"));
    // Destroying the object empties the handle that is checked before each callback, so the event
    // after this one is skipped even though it has the same time.
    state->events->Add(0.2f, [this] {
        Note("destroy")();
        engine::DestroyImmediate(object);
    });
    state->events->Add(0.2f, Note("never"));
    engine::Engine::RunFrame();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "callback failed"));
    EXPECT_EQ(fired, "after throw destroy");
    engine::Engine::RunFrames(2);
    EXPECT_EQ(fired, "after throw destroy");
}

TEST_F(PlayerEventsTest, ALockedSequenceRefusesChangesNamingTheReason) {
    PlayerEventSequence events;
    events.Add(0.5f, Note("kept"));
    events.Lock("shared by the run transition");
    struct Row {
        const char* change;
        std::function<void()> apply;
    };
    // The time-and-callback form of Add forwards to the other one, so both meet the same lock
    // check.
    const Row rows[] = {
        {"add", [&] { events.Add(0.1f, Note("added")); }},
        {"add an event",
         [&] {
             events.Add(PlayerEvent{0.2f, Note("added")});
         }},
        {"clear", [&] { events.Clear(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.change);
        try {
            row.apply();
            ADD_FAILURE() << "changed a locked sequence";
        } catch (const SequenceLockedError& e) {
            EXPECT_NE(std::string(e.what()).find("shared by the run transition"),
                      std::string::npos);
        }
        // The count stays at the one event added before the lock, so a refused change leaves
        // nothing half done.
        EXPECT_EQ(events.Count(), 1u);
    }
    events.Unlock();
    events.Add(0.1f, Note("first"));
    EXPECT_EQ(events.Count(), 2u);
    // The later addition has the earlier time and therefore sorts to the front.
    EXPECT_EQ(events.Events()[0].normalizedTime, 0.1f);

    // The empty reason is rejected before it is stored, so the failed call leaves the sequence
    // unlocked.
    EXPECT_THROW(events.Lock(""), std::invalid_argument) << "a lock needs its reason";
    EXPECT_FALSE(events.IsLocked());
    EXPECT_THROW(events.Add(std::nanf(""), Note("x")), std::invalid_argument);
    EXPECT_THROW(events.Add(INFINITY, Note("x")), std::invalid_argument);
    EXPECT_EQ(events.Count(), 2u);
}

}  // namespace

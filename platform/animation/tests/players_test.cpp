// The legacy Animation player (play, loop, once, clamp, cross-fade, events at the end) and the
// animation-player states (fades between states, non-looping ends, 1D and 2D mixer weights).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/animation_events.h"
#include "animation/animation_player.h"
#include "animation/animation_types.h"
#include "animation/legacy_animation.h"
#include "clips.h"
#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "engine/type_registry.h"

namespace {

using namespace animation;
using animation::testing::Clip;
using animation::testing::Event;

// Checks the two ways of playing clips without a controller, then the weights that mixers give
// their children. The playing tests advance in quarter-second frames, and clip lengths and fades
// are multiples of that or reach it through speed, so ends and half-done fades fall exactly on a
// frame. The listener just counts landings, which shows how often a clip event was delivered
// across several clips.
class EndListener : public engine::Component {
public:
    int landed = 0;
    void Land() { ++landed; }
};

class PlayersTest : public ::testing::Test {
protected:
    engine::testing::EngineFixture fixture{0.25};
    bool registered = [] {
        RegisterTypes();
        // Each test builds a new fixture, so the lookup keeps the listener and its event from
        // being registered again.
        if (!engine::TypeRegistry::Find("EndListener")) {
            engine::TypeRegistry::Register<EndListener>("EndListener");
            AnimationEvents::Register<EndListener>("Land", &EndListener::Land);
        }
        return true;
    }();
};

TEST_F(PlayersTest, LegacyAnimationPlaysOnceLoopsAndClamps) {
    auto once = Clip("hop", 0.5f, WrapMode::Once);
    once->AddEvent(Event(0.5f, "Land"));
    auto loop = Clip("spin", 0.5f, WrapMode::Loop);
    loop->AddEvent(Event(0.25f, "Land"));
    auto o = engine::SceneObject::Create("door");
    auto listener = o->AddComponent<EndListener>();
    auto anim = o->AddComponent<Animation>();
    anim->clip = once;
    anim->AddClip(loop, "spin");
    engine::Engine::RunFrame();  // Start plays the default clip
    EXPECT_TRUE(anim->IsPlaying("hop"));
    // The first frame already advanced the clip by 0.25 s, so this one reaches its end at 0.5 s.
    engine::Engine::RunFrame();
    EXPECT_FALSE(anim->IsPlaying()) << "a clip played once stops at its end";
    EXPECT_EQ(listener->landed, 1) << "an event at the very end fires";

    ASSERT_TRUE(anim->Play("spin"));
    engine::Engine::RunFrames(6);  // three passes
    EXPECT_TRUE(anim->IsPlaying("spin"));
    // One landing came from "hop"; six frames are 1.5 s, or three passes of "spin" with one event
    // each, which makes 4.
    EXPECT_EQ(listener->landed, 4);
    EXPECT_FALSE(anim->Play("missing"));

    (*anim)["hop"]->wrapMode = WrapMode::ClampForever;
    anim->CrossFade("hop", 0.5f);
    // One frame is half of the 0.5 s fade, so both clips stand at weight 0.5.
    engine::Engine::RunFrame();
    EXPECT_FLOAT_EQ((*anim)["hop"]->weight, 0.5f);
    EXPECT_FLOAT_EQ((*anim)["spin"]->weight, 0.5f);
    // These frames finish the fade and run past the end of "hop", which its new wrap mode holds at
    // 1 where it stopped before.
    engine::Engine::RunFrames(3);
    EXPECT_FALSE(anim->IsPlaying("spin")) << "faded out";
    EXPECT_TRUE(anim->IsPlaying("hop")) << "clamped at its end, still playing";
    EXPECT_FLOAT_EQ((*anim)["hop"]->NormalizedTime(), 1);
    anim->Stop();
    EXPECT_FALSE(anim->IsPlaying());
}

TEST_F(PlayersTest, PlayerFadesBetweenStatesAndHoldsTheEndOfAOneShot) {
    auto walk = Clip("walk", 1, WrapMode::Loop);
    auto wave = Clip("wave", 0.5f, WrapMode::Once);
    auto player = engine::SceneObject::Create("npc")->AddComponent<AnimationPlayer>();
    auto a = player->Play(walk);
    EXPECT_TRUE(a->IsActive());
    EXPECT_EQ(a->Weight(), 1);
    engine::Engine::RunFrames(2);
    EXPECT_FLOAT_EQ(a->NormalizedTime(), 0.5f);

    // The values are the clip, a fade of 0.5 s, speed 2 and start time 0. The speed halves the 0.5
    // s clip, so it ends within one frame while the fade is still halfway.
    auto b = player->Play(ClipTransition{wave, 0.5f, 2.0f, 0.0f});
    EXPECT_FALSE(a->IsActive());
    EXPECT_FLOAT_EQ(b->Duration(), 0.25f);
    engine::Engine::RunFrame();
    EXPECT_FLOAT_EQ(a->Weight(), 0.5f);
    EXPECT_FLOAT_EQ(b->Weight(), 0.5f);
    EXPECT_FALSE(b->IsPlaying()) << "the one-shot ended (0.25 s at speed 2)";
    // Active and playing are separate: the state has reached its end but is still the one the
    // player fades to.
    EXPECT_TRUE(b->IsActive());
    EXPECT_FLOAT_EQ(b->NormalizedTime(), 1);
    engine::Engine::RunFrame();
    // The second frame completes the fade and stops the old state, yet the player still returns
    // the same object for its clip.
    EXPECT_TRUE(a->IsStopped());
    EXPECT_EQ(player->GetState(walk), a) << "states are kept per clip";
}

TEST_F(PlayersTest, MixerWeightsFollowTheParameter) {
    LinearMixerState linear;
    // The children are added out of order on purpose; the expected weights follow their thresholds
    // 0, 1 and 2.
    linear.Add(Clip("walk", 1, WrapMode::Loop), 1);
    linear.Add(Clip("idle", 2, WrapMode::Loop), 0);
    linear.Add(Clip("run", 0.5f, WrapMode::Loop), 2);
    struct Row {
        float parameter;
        std::vector<float> weights;  // idle, walk, run (sorted by threshold)
        // The length is the weighted mean of the clip lengths: at 0.25 it is 0.75 * 2 + 0.25 * 1 =
        // 1.75. Parameters outside the thresholds take the nearest end, and NaN takes the first
        // child.
        float length;
    } rows[] = {{-1, {1, 0, 0}, 2},   {0.25f, {0.75f, 0.25f, 0}, 1.75f},
                {1, {0, 1, 0}, 1},    {1.5f, {0, 0.5f, 0.5f}, 0.75f},
                {9, {0, 0, 1}, 0.5f}, {NAN, {1, 0, 0}, 2}};
    for (const auto& r : rows) {
        linear.parameter = r.parameter;
        EXPECT_EQ(linear.ChildWeights(), r.weights) << r.parameter;
        EXPECT_FLOAT_EQ(linear.Length(), r.length) << r.parameter;
    }
    EXPECT_EQ(linear.Mixer(), MixerKind::Linear);

    MixerState2D plane;
    plane.Add(Clip("left", 1, WrapMode::Loop), {-1, 0});
    plane.Add(Clip("right", 1, WrapMode::Loop), {1, 0});
    plane.Add(Clip("up", 1, WrapMode::Loop), {0, 1});
    // The parameter sits exactly on "right", which then gets the whole weight.
    plane.parameter = {1, 0};
    EXPECT_EQ(plane.ChildWeights(), (std::vector<float>{0, 1, 0}));
    // From here "left" and "right" are both about 1.41 away and "up" is 2 away, so the first two
    // share equally and outweigh the third.
    plane.parameter = {0, -1};
    auto w = plane.ChildWeights();
    EXPECT_FLOAT_EQ(w[0], w[1]) << "equally far";
    EXPECT_FLOAT_EQ(w[0] + w[1] + w[2], 1);
    EXPECT_GT(w[0], w[2]);
    EXPECT_EQ(plane.Mixer(), MixerKind::Cartesian2D);

    auto player = engine::SceneObject::Create("p")->AddComponent<AnimationPlayer>();
    // The copy keeps the last parameter of the table, NaN, so it plays idle alone with a length of
    // 2 s, and one frame moves it to 0.25 s without wrapping.
    auto mixer = std::make_shared<LinearMixerState>(linear);
    mixer->loop = true;
    EXPECT_EQ(player->Play(mixer), mixer);
    engine::Engine::RunFrame();
    EXPECT_FLOAT_EQ(mixer->Time(), 0.25f);
}

}  // namespace

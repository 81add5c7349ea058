// Animator: parameters by name and hash, transitions on conditions, triggers and exit times,
// cross-fades, clip events delivered by name, and the root-motion and IK calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/animation_events.h"
#include "animation/animation_types.h"
#include "animation/animator.h"
#include "clips.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/receivers.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "engine/type_registry.h"

namespace {

using namespace animation;
using animation::testing::Clip;
using animation::testing::Event;

// Runs an animator on a small two-layer controller, one quarter-second frame at a time, and checks
// the state it reaches after each change. The listener sits on the same object and writes every
// call it gets into one journal, so the second test can compare the order of clip events, move and
// IK calls as well as their number. The fixture builds fresh clips and a fresh controller for each
// test, so events added to a clip in one test do not reach the other.
class Listener : public engine::Component, public engine::AnimatorReceiver {
public:
    std::vector<std::string> calls;
    void Footstep(const AnimationEvent& e) { calls.push_back("step " + e.stringParameter); }
    void OnAnimatorMove() override { calls.push_back("move"); }
    void OnAnimatorIK(int layer) override { calls.push_back("ik " + std::to_string(layer)); }
};

class AnimatorTest : public ::testing::Test {
protected:
    engine::testing::EngineFixture fixture{0.25};
    // Members initialise in the order they are declared: the engine fixture first, then the types,
    // then the clips that the controller's initialiser reads. The lookup keeps the listener from
    // being registered a second time when the next test builds its fixture.
    bool registered = [] {
        RegisterTypes();
        if (!engine::TypeRegistry::Find("AnimListener")) {
            engine::TypeRegistry::Register<Listener>("AnimListener");
            AnimationEvents::Register<Listener>("Footstep", &Listener::Footstep);
        }
        return true;
    }();
    AnimationClipPtr idle = Clip("idle", 1, WrapMode::Loop);
    AnimationClipPtr jump = Clip("jump", 0.5f, WrapMode::Once);
    AnimationClipPtr run = Clip("run", 1, WrapMode::Loop);
    AnimatorControllerPtr controller = [this] {
        auto c = std::make_shared<AnimatorController>("hero");
        c->parameters = {{"speed", ParameterType::Float},
                         {"grounded", ParameterType::Bool, 0, 0, true},
                         {"jump", ParameterType::Trigger},
                         {"lives", ParameterType::Int, 0, 3}};
        // This layer is left unnamed; the test reaches its state as "Base Layer.Idle", which is
        // the default name.
        AnimatorLayer base;
        base.states = {{"Idle", "calm", idle}, {"Run", "", run}, {"Jump", "air", jump}};
        // The first three transitions need just their condition. The last also waits for exit time
        // 1.0, the end of the half-second clip, and then fades for 0.5 s, which makes two frames
        // of playing and two of fading.
        base.transitions = {
            {"Idle", "Run", {{"speed", ConditionMode::Greater, 0.5f}}},
            {"Run", "Idle", {{"speed", ConditionMode::Less, 0.5f}}},
            {kAnyState, "Jump", {{"jump", ConditionMode::If}}},
            {"Jump", "Idle", {{"grounded", ConditionMode::If}}, true, 1.0f, 0.5f},
        };
        AnimatorLayer upper;
        upper.name = "Upper";
        // Only this layer asks for IK, which is why the journal holds "ik 1" and no "ik 0".
        upper.ikPass = true;
        upper.states = {{"Wave", "", idle}};
        c->layers = {base, upper};
        return c;
    }();
};

TEST_F(AnimatorTest, ParametersTransitionsAndTriggers) {
    auto o = engine::SceneObject::Create("hero");
    auto a = o->AddComponent<Animator>();
    a->SetRuntimeAnimatorController(controller);
    EXPECT_TRUE(a->GetBool("grounded")) << "defaults from the controller";
    EXPECT_EQ(a->GetInteger(Animator::StringToHash("lives")), 3);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Base Layer.Idle"));
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsTag("calm"));

    std::vector<std::string> logged;
    // The sink refers to the local vector, so it is removed again as soon as the two bad calls are
    // made.
    int sink =
        engine::Log::AddSink([&](const engine::LogEntry& e) { logged.push_back(e.message); });
    // An unknown name and a wrong type each log one message and change nothing, so speed still
    // reads 0 afterwards.
    a->SetFloat("missing", 1);
    a->SetInteger("speed", 2);  // wrong type
    engine::Log::RemoveSink(sink);
    EXPECT_EQ(logged.size(), 2u);
    EXPECT_EQ(a->GetFloat("speed"), 0);

    // 1 is greater than the threshold of 0.5, and the transition has no exit time or fade, so one
    // frame is enough to arrive in Run.
    a->SetFloat("speed", 1);
    engine::Engine::RunFrame();
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Run"));
    // The jump transition starts from any state, so it applies although the animator is in Run.
    a->SetTrigger("jump");
    engine::Engine::RunFrame();
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Jump"));
    EXPECT_FALSE(a->GetBool("jump")) << "the trigger is used up";

    // Jump leaves only after its exit time, then fades for half a second.
    engine::Engine::RunFrame();  // 0.25 of 0.5 s
    EXPECT_FALSE(a->IsInTransition(0));
    engine::Engine::RunFrame();  // end of the clip
    EXPECT_TRUE(a->IsInTransition(0));
    EXPECT_TRUE(a->GetNextAnimatorStateInfo(0).IsName("Idle"));
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Jump"));
    // Two frames of 0.25 s use up the half-second fade, and the next state becomes the current
    // one.
    engine::Engine::RunFrames(2);
    EXPECT_FALSE(a->IsInTransition(0));
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Idle"));

    // Layer -1 names no particular layer, and the state is still found. The last argument starts
    // it halfway through the clip.
    a->Play("Jump", -1, 0.5f);
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f);
    // An unknown state name leaves the current state playing.
    a->Play("Nowhere");
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Jump"));
    a->speed = 0;
    engine::Engine::RunFrame();
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f) << "speed 0 holds";
}

TEST_F(AnimatorTest, ClipEventsReachComponentsByNameAndReceiversGetMoveAndIk) {
    // The events are added out of time order, and the last names a function that no component
    // registered, so it leaves no entry in the journal.
    idle->AddEvent(Event(0.5f, "Footstep", "left"));
    idle->AddEvent(Event(0.0f, "Footstep", "right"));
    idle->AddEvent(Event(0.75f, "Unknown"));
    auto o = engine::SceneObject::Create("hero");
    auto listener = o->AddComponent<Listener>();
    auto a = o->AddComponent<Animator>();
    a->SetRuntimeAnimatorController(controller);
    engine::Engine::RunFrames(4);  // one pass of idle on both layers
    auto& c = listener->calls;
    // Every event comes twice, once per layer. The event at 0 falls in the first frame and the one
    // at 0.5 in the third, which covers 0.5 to 0.75; the second and fourth frames bring just move
    // and IK.
    std::vector<std::string> expect = {"step right", "step right", "move", "ik 1", "move", "ik 1",
                                       "step left",  "step left",  "move", "ik 1", "move", "ik 1"};
    EXPECT_EQ(c, expect) << "both layers play idle; each frame ends with move, then IK";
    c.clear();
    listener->SetEnabled(false);
    // This fifth frame starts the second pass of idle, where "step right" is due again, so its
    // absence comes from the disabled listener and not from the timing.
    engine::Engine::RunFrame();
    EXPECT_TRUE(std::find(c.begin(), c.end(), "step right") == c.end())
        << "disabled components take no clip events";
}

}  // namespace

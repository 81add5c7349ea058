// Tweener timing through the frame loop: durations, delays, loops, relative and unscaled modes,
// callbacks, kill and complete by target, destroyed targets.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "engine/time.h"
#include "tween/shortcuts.h"
#include "tween/tweens.h"

namespace {

using engine::SceneObject;
using engine::Vector3;
using tween::Ease;
using tween::LoopType;
using tween::Tweens;

// Quarter-second frames keep the sample points exact.
class TweenTest : public ::testing::Test {
protected:
    engine::testing::EngineFixture fixture{0.25};
    // Created after the fixture, as members are initialised in the order they are declared.
    engine::ObjectHandle object = SceneObject::Create("mover");
    float value = 0;
    // Both lambdas capture this, so the tween reads and writes the fixture's value field. Its
    // start is whatever value holds when the tween begins, not when it is built.
    tween::TweenerPtr<float> ValueTween(float end, float duration) {
        return Tweens::To<float>([this] { return value; }, [this](const float& v) { value = v; },
                                 end, duration);
    }
};

TEST_F(TweenTest, LinearMoveReachesEachSamplePointAndCompletes) {
    auto t = tween::DOMove(*object, {4, 0, 0}, 1);
    t->SetEase(Ease::Linear);
    std::vector<float> xs;
    for (int i = 0; i < 4; ++i) {
        engine::Engine::RunFrame();
        xs.push_back(object->GetTransform().Position().x);
    }
    // Exact comparison works here because quarters have exact binary forms: 4 * 0.25 = 1, then 2,
    // 3 and 4.
    EXPECT_EQ(xs, (std::vector<float>{1, 2, 3, 4}));
    EXPECT_TRUE(t->IsComplete());
    EXPECT_FALSE(t->IsActive());
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, DelayRelativeAndFromStartWhereExpected) {
    object->GetTransform().SetLocalPosition({0, 0, 2});
    auto t = tween::DOLocalMoveZ(*object, 1.5f, 1);
    // With SetRelative the 1.5 is an offset added to the start, not a final position.
    t->SetRelative().SetDelay(0.5f).SetEase(Ease::Linear);
    engine::Engine::RunFrame();
    object->GetTransform().SetLocalPosition({0, 0, 3});  // moved before the tween starts
    engine::Engine::RunFrame();                          // delay over: start read now
    EXPECT_FLOAT_EQ(object->GetTransform().LocalPosition().z, 3);
    engine::Engine::RunFrames(4);
    // The delay used up the first two frames and none of the tween's own second, so four more
    // frames finish it at 3 + 1.5 = 4.5.
    EXPECT_FLOAT_EQ(object->GetTransform().LocalPosition().z, 4.5f);
}

TEST_F(TweenTest, LoopKinds) {
    struct Row {
        LoopType type;
        // The fifth sample comes after both loops are over and shows that the value then stays
        // put. Yoyo runs its second loop backwards and so ends at 0; Incremental starts its second
        // loop where the first ended, going from 1 to 2.
        std::vector<float> expected;  // value after each frame, loops of 0.5 s
    } rows[] = {
        {LoopType::Restart, {0.5f, 1, 0.5f, 1, 1}},
        {LoopType::Yoyo, {0.5f, 1, 0.5f, 0, 0}},
        {LoopType::Incremental, {0.5f, 1, 1.5f, 2, 2}},
    };
    for (const auto& row : rows) {
        // Rows share this field and each tween reads its start from it, so it must be reset or the
        // next row would begin at the last row's end.
        value = 0;
        int steps = 0;
        auto t = ValueTween(1, 0.5f);
        t->SetEase(Ease::Linear).SetLoops(2, row.type).OnStepComplete([&] { ++steps; });
        std::vector<float> got;
        for (size_t i = 0; i < row.expected.size(); ++i) {
            engine::Engine::RunFrame();
            got.push_back(value);
        }
        EXPECT_EQ(got, row.expected) << int(row.type);
        EXPECT_EQ(steps, 2);
        EXPECT_FALSE(t->IsActive());
    }
}

TEST_F(TweenTest, EndlessLoopsRunUntilKilled) {
    auto t = ValueTween(1, 0.5f);
    t->SetLoops(-1).SetEase(Ease::Linear);
    // 41 frames make 10.25 s: 20 whole loops of 0.5 s and half of the next, hence the value 0.5.
    engine::Engine::RunFrames(41);
    EXPECT_TRUE(t->IsActive());
    EXPECT_EQ(t->CompletedLoops(), 20);
    EXPECT_FLOAT_EQ(value, 0.5f);
    // Even without a last loop, Complete puts the value at the loop's end and finishes the tween.
    t->Complete();
    EXPECT_FLOAT_EQ(value, 1);
    EXPECT_FALSE(t->IsActive());
}

TEST_F(TweenTest, CallbacksFireInOrderOnce) {
    std::vector<std::string> calls;
    auto t = ValueTween(1, 0.5f);
    t->OnStart([&] { calls.push_back("start"); })
        .OnStepComplete([&] { calls.push_back("step"); })
        .OnComplete([&] { calls.push_back("complete"); })
        .OnKill([&] { calls.push_back("kill"); });
    // The tween needs only two frames; the other two would reveal a callback that fires again. The
    // kill comes from auto-kill, which follows completion.
    engine::Engine::RunFrames(4);
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "step", "complete", "kill"}));
}

TEST_F(TweenTest, ThrowingCallbackIsLoggedAndTheTweenGoesOn) {
    auto t = ValueTween(1, 0.5f);
    // The exception is thrown on each update, so reaching 1 shows that a throw neither stops the
    // frame nor kills the tween.
    t->OnUpdate([] { throw std::runtime_error("boom"); });
    engine::Engine::RunFrames(2);
    EXPECT_FLOAT_EQ(value, 1);
    EXPECT_TRUE(t->IsComplete());
}

TEST_F(TweenTest, KillByTargetLeavesOtherTargetsRunning) {
    auto other = SceneObject::Create("other");
    auto a = tween::DOMoveX(*object, 10, 1);
    auto b = tween::DOScale(*object, 2, 1);
    auto c = tween::DOMoveX(*other, 10, 1);
    engine::Engine::RunFrame();
    EXPECT_TRUE(Tweens::IsTweening(object.Get()));
    // Counts the move and the scale of this object; the move of the other object is not touched.
    EXPECT_EQ(Tweens::Kill(object.Get()), 2);
    float x = object->GetTransform().Position().x;
    // Five frames in all, 1.25 s, are enough for the 1 s tween c to finish.
    engine::Engine::RunFrames(4);
    EXPECT_FALSE(a->IsActive());
    EXPECT_FALSE(b->IsActive());
    EXPECT_FALSE(a->IsComplete());
    EXPECT_EQ(object->GetTransform().Position().x, x);  // killed where it was
    EXPECT_TRUE(c->IsComplete());
    EXPECT_FLOAT_EQ(other->GetTransform().Position().x, 10);
    EXPECT_FALSE(Tweens::IsTweening(object.Get()));
}

TEST_F(TweenTest, CompleteByTargetJumpsToTheEnd) {
    bool completed = false;
    auto t = tween::DOScale(*object, 3, 5);
    t->OnComplete([&] { completed = true; });
    engine::Engine::RunFrame();
    // Only 0.25 s of the 5 s have passed. Complete writes the end value and fires OnComplete at
    // once, without waiting for a frame.
    EXPECT_EQ(Tweens::Complete(object.Get()), 1);
    EXPECT_TRUE(completed);
    EXPECT_EQ(object->GetTransform().LocalScale(), (Vector3{3, 3, 3}));
    // Completion has already auto-killed the tween, so nothing is left to kill.
    EXPECT_EQ(tween::DOKill(*object), 0);
}

TEST_F(TweenTest, DestroyedTargetKillsItsTweens) {
    bool killed = false, completed = false;
    auto t = tween::DOMove(*object, {1, 1, 1}, 1);
    t->OnKill([&] { killed = true; }).OnComplete([&] { completed = true; });
    engine::Engine::RunFrame();
    engine::Destroy(object);
    engine::Engine::RunFrames(2);
    // Losing the target counts as a kill, not a completion: OnKill runs and OnComplete does not.
    EXPECT_TRUE(killed);
    EXPECT_FALSE(completed);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, TimeScaleZeroStallsScaledTweensOnly) {
    float unscaled = 0;
    auto scaled = ValueTween(1, 1);
    scaled->SetEase(Ease::Linear);
    auto free =
        Tweens::To<float>([&] { return unscaled; }, [&](const float& v) { unscaled = v; }, 1, 1);
    // SetUpdate(true) puts this tween on unscaled time, so the engine's time scale does not reach
    // it.
    free->SetEase(Ease::Linear).SetUpdate(true);
    engine::Engine::RunFrame();
    engine::Time::SetTimeScale(0);
    engine::Engine::RunFrames(2);
    EXPECT_FLOAT_EQ(value, 0.25f);
    // Three frames of 0.25 s, two of them with game time stopped.
    EXPECT_FLOAT_EQ(unscaled, 0.75f);
    engine::Time::SetTimeScale(1);
    Tweens::SetTimeScale(0);  // the library's own scale stalls them too
    engine::Engine::RunFrame();
    EXPECT_FLOAT_EQ(value, 0.25f);
    // The unscaled tween ignored the library's scale as well and went from 0.75 to 1 in this
    // frame.
    EXPECT_TRUE(free->IsComplete());
    Tweens::SetTimeScale(2);
    engine::Engine::RunFrame();
    // At scale 2 one frame counts as 0.5 s: 0.25 + 0.5 = 0.75.
    EXPECT_FLOAT_EQ(value, 0.75f);
}

TEST_F(TweenTest, PauseAndRestart) {
    auto t = ValueTween(1, 1);
    // With auto-kill off the tween stays active after it completes, which lets Restart run it
    // again below.
    t->SetEase(Ease::Linear).SetAutoKill(false);
    engine::Engine::RunFrame();
    t->Pause();
    engine::Engine::RunFrames(3);
    EXPECT_FLOAT_EQ(value, 0.25f);
    t->Play();
    // The paused frames do not count, so three more complete the remaining 0.75 s.
    engine::Engine::RunFrames(3);
    EXPECT_TRUE(t->IsComplete());
    EXPECT_TRUE(t->IsActive());  // auto-kill off
    value = 0.5f;
    t->Restart();
    engine::Engine::RunFrame();
    EXPECT_FLOAT_EQ(value, 0.625f);  // start read again: 0.5 -> 1
}

TEST_F(TweenTest, RotationsTakeTheShortWay) {
    object->GetTransform().SetEulerAngles({0, 350, 0});
    auto t = tween::DORotate(*object, {0, 10, 0}, 1);
    t->SetEase(Ease::Linear);
    engine::Engine::RunFrames(2);
    // From 350 to 10 is 20 degrees through 0, so the midpoint is 0. The long way round would be at
    // 180 here.
    EXPECT_NEAR(object->GetTransform().EulerAngles().y, 0, 1e-3f);
    // The first rotation still has 0.5 s to go, but this one outlasts it and so writes the final
    // rotation.
    auto q = tween::DOLocalRotateQuaternion(*object, engine::Quaternion::Euler(90, 0, 0), 1);
    engine::Engine::RunFrames(5);
    EXPECT_TRUE(engine::Approximately(object->GetTransform().LocalRotation(),
                                      engine::Quaternion::Euler(90, 0, 0), 1e-5f));
}

TEST_F(TweenTest, TweensEndWithTheEngineRun) {
    auto t = ValueTween(1, 10);
    // Restarting the engine run ends a tween that still had its 10 s ahead.
    fixture.Restart();
    EXPECT_FALSE(t->IsActive());
    EXPECT_EQ(Tweens::ActiveCount(), 0);
    // A new tween must work in the new run; one frame covers its whole 0.25 s.
    auto u = ValueTween(2, 0.25f);
    engine::Engine::RunFrame();
    EXPECT_FLOAT_EQ(value, 2);
}

}  // namespace

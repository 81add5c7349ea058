// Sequences: waits, joins, inserts, callbacks at their positions, loops, kill with children.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "tween/shortcuts.h"
#include "tween/tweens.h"

namespace {

using engine::SceneObject;
using tween::Ease;
using tween::Tweens;

// Exercises sequences, which place tweens, waits and callbacks on one timeline and drive them as a
// unit. A test builds the timeline first, because a tween that has started or already sits in a
// sequence can no longer be appended. It then advances time, mostly by frames of 0.25 s, and
// compares values, callback logs and active states. Lambdas write to locals of the test, so a
// sequence that would run on must be killed before those go.
class TweenSequenceTest : public ::testing::Test {
protected:
    engine::testing::EngineFixture fixture{0.25};
    // Members are built in declaration order, so the fixture must stay above this line to be in
    // place when the object is created.
    engine::ObjectHandle object = SceneObject::Create("mover");
};

TEST_F(TweenSequenceTest, WaitThenMoveReadsTheStartWhenReached) {
    object->GetTransform().SetLocalPosition({0, 0, 1});
    auto seq = Tweens::NewSequence();
    seq->AppendInterval(0.5f);
    auto move = tween::DOLocalMoveZ(*object, 1.5f, 1);
    move->SetRelative().SetEase(Ease::Linear);
    seq->Append(move);
    // The 0.5 s wait plus the 1 s move.
    EXPECT_FLOAT_EQ(seq->Duration(), 1.5f);
    engine::Engine::RunFrame();
    object->GetTransform().SetLocalPosition({0, 0, 2});  // during the wait
    engine::Engine::RunFrame();
    engine::Engine::RunFrame();
    // At 0.75 s the move is a quarter through. It starts from the 2 set during the wait, not the 1
    // present when it was built: 2 + 1.5 * 0.25 = 2.375.
    EXPECT_FLOAT_EQ(object->GetTransform().LocalPosition().z, 2.375f);
    engine::Engine::RunFrames(4);
    EXPECT_FLOAT_EQ(object->GetTransform().LocalPosition().z, 3.5f);
    EXPECT_TRUE(seq->IsComplete());
    EXPECT_FALSE(move->IsActive());
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenSequenceTest, JoinInsertAndCallbacksRunAtTheirPositions) {
    std::vector<std::string> log;
    float a = 0, b = 0;
    auto seq = Tweens::NewSequence();
    auto ta = Tweens::To<float>([&] { return a; }, [&](const float& v) { a = v; }, 1, 0.5f);
    auto tb = Tweens::To<float>([&] { return b; }, [&](const float& v) { b = v; }, 1, 0.5f);
    ta->SetEase(Ease::Linear);
    tb->SetEase(Ease::Linear);
    // Positions: begin at 0, both tweens from 0 to 0.5 because Join starts tb together with ta,
    // joined done at 0.5 and quarter at 0.25.
    seq->AppendCallback([&] { log.push_back("begin"); })
        .Append(ta)
        .Join(tb)
        .AppendCallback([&] { log.push_back("joined done"); })
        .InsertCallback(0.25f, [&] { log.push_back("quarter"); });
    seq->OnComplete([&] { log.push_back("complete"); });
    engine::Engine::RunFrame();
    EXPECT_FLOAT_EQ(a, 0.5f);
    EXPECT_FLOAT_EQ(b, 0.5f);
    engine::Engine::RunFrames(3);
    // The log follows timeline positions, not the order of adding: quarter was added last of the
    // three callbacks but runs second.
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "quarter", "joined done", "complete"}));
    EXPECT_FLOAT_EQ(a, 1);
}

TEST_F(TweenSequenceTest, KillingTheSequenceKillsItsChildrenButNotOtherTweensOfTheTarget) {
    auto seq = Tweens::NewSequence();
    auto child = tween::DOMoveX(*object, 5, 1);
    seq->AppendInterval(0.25f).Append(child);
    auto alone = tween::DOScale(*object, 2, 1);
    engine::Engine::RunFrames(2);
    // Kill by target reaches top-level tweens only: the sequence has no target.
    EXPECT_EQ(Tweens::Kill(object.Get()), 1);
    EXPECT_FALSE(alone->IsActive());
    EXPECT_TRUE(child->IsActive());
    // The child has no life of its own outside the sequence, so this is what ends it.
    seq->Kill();
    EXPECT_FALSE(child->IsActive());
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenSequenceTest, LoopedSequenceReplaysItsChildren) {
    float v = 0;
    int ends = 0;
    auto seq = Tweens::NewSequence();
    auto t = Tweens::To<float>([&] { return v; }, [&](const float& x) { v = x; }, 1, 0.5f);
    t->SetEase(Ease::Linear);
    seq->Append(t).SetLoops(3);
    seq->OnStepComplete([&] { ++ends; });
    std::vector<float> got;
    for (int i = 0; i < 6; ++i) {
        engine::Engine::RunFrame();
        got.push_back(v);
    }
    // A frame that lands on a loop's end shows the end value 1, not the next loop's start. The
    // replay from 0 shows up one frame later as 0.5.
    EXPECT_EQ(got, (std::vector<float>{0.5f, 1, 0.5f, 1, 0.5f, 1}));
    EXPECT_EQ(ends, 3);
    EXPECT_TRUE(seq->IsComplete());
}

TEST_F(TweenSequenceTest, StepsAcrossLoopEndsPlayOutTheLoopsTheyLeave) {
    // Steps that do not land on a loop's end still fire its last callback and finish its items;
    // one step over several loops fires each loop's callbacks once.
    struct Case {
        const char* what;
        double step;
        int steps;
        int ends;  // whole loops of 1 s passed
    } cases[] = {
        {"a quarter (lands on the ends)", 0.25, 10, 2},
        {"0.3 s steps (cross the ends)", 0.3, 10, 3},
        {"one step of 5.5 loops", 5.5, 1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        float v = 0;
        int calls = 0;
        std::vector<float> at_end;
        auto seq = Tweens::NewSequence();
        auto t = Tweens::To<float>([&] { return v; }, [&](const float& x) { v = x; }, 1, 0.5f);
        t->SetEase(Ease::Linear);
        // The tween fills 0.5 to 1, which stretches the loop to 1 s, so the callback sits exactly
        // on the loop's end and records what the tween had written by then.
        seq->AppendInterval(0.5f).Insert(0.5f, t).AppendCallback([&] {
            ++calls;
            at_end.push_back(v);
        });
        seq->SetLoops(-1);
        // Update is called directly because the step differs per case, while the fixture's frames
        // are fixed at 0.25 s.
        for (int i = 0; i < c.steps; ++i) Tweens::Update(c.step, c.step);
        EXPECT_EQ(calls, c.ends);
        for (float e : at_end) EXPECT_FLOAT_EQ(e, 1);  // the move had reached its end
        // The loops are endless and the lambdas refer to locals of this pass, so the sequence must
        // end before the next case begins.
        seq->Kill();
    }
}

TEST_F(TweenSequenceTest, StartedOrNestedTweensAreRefused) {
    auto seq = Tweens::NewSequence();
    auto t = tween::DOMoveX(*object, 1, 1);
    seq->Append(t);
    // The tween already belongs to seq, and a tween can have only one parent.
    EXPECT_THROW(Tweens::NewSequence()->Append(t), engine::StateError);
    EXPECT_THROW(seq->Append(nullptr), std::invalid_argument);
    auto running = tween::DOMoveY(*object, 1, 1);
    engine::Engine::RunFrame();
    // One frame has started this tween on its own, which is enough to bar it from a sequence.
    EXPECT_THROW(Tweens::NewSequence()->Append(running), engine::StateError);
}

}  // namespace

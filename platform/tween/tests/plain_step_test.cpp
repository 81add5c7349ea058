// Plain tweens (no callbacks) stepped by the running list: the same values as a tween stepping
// its own way, settings and reads while running, and changes made from callbacks and setters
// within one update.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "tween/shortcuts.h"
#include "tween/tweens.h"
#include "tween/values.h"

namespace {

using engine::Color;
using engine::SceneObject;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;
using tween::Ease;
using tween::LoopType;
using tween::TweenPtr;
using tween::Tweens;

// Uneven frame times, so steps land at awkward places and cross loop ends.
constexpr double kDeltas[] = {0.013, 0.021, 0.0167, 0.04, 0.007, 0.033};

// Drives Tweens::Update by hand with chosen frame times and compares tweens stepped from the
// list's slots with tweens that step themselves. Giving a tween an OnUpdate callback forces the
// second way, which makes it the reference for its twin. The later tests change, kill, add or
// throw in the middle of an update, or end the engine run, to check that the clock moves correctly
// between slot and tween and that the list survives. Many depend on the order in which tweens are
// made, since the list steps them in that order.
class PlainStepTest : public ::testing::Test {
protected:
    engine::testing::EngineFixture fixture{0};

    static void Step(int frames) {
        for (int f = 0; f < frames; ++f) {
            double d = kDeltas[f % std::size(kDeltas)];
            Tweens::Update(d, d);
        }
    }
};

struct Settings {
    LoopType loop_type;
    int loops;
    Ease ease;
    float delay, time_scale;
    bool unscaled;
};

// Two tweens of each kind with the same settings; the second has an OnUpdate callback, so it
// always takes the tween's own step. Their values, loops and times must agree on every frame.
template <class T>
void ExpectSameAsOwnStep(const Settings& s, T start, T end, const std::string& what) {
    T plain{}, own{};
    auto a = Tweens::To<T>([start] { return start; }, [&](const T& v) { plain = v; }, end, 0.3f);
    auto b = Tweens::To<T>([start] { return start; }, [&](const T& v) { own = v; }, end, 0.3f);
    for (auto& t : {a, b})
        t->SetLoops(s.loops, s.loop_type)
            .SetEase(s.ease)
            .SetDelay(s.delay)
            .SetTimeScale(s.time_scale)
            .SetUpdate(s.unscaled);
    // Must come before the first update, so that this twin takes its own step from the start.
    b->OnUpdate([] {});
    // An ASSERT that fails leaves the function early; killing in a destructor covers that exit as
    // well.
    struct KillBoth {  // their setters write into this frame
        TweenPtr a, b;
        ~KillBoth() { a->Kill(), b->Kill(); }
    } guard{a, b};
    // 120 frames add up to about 2.6 s. The three-loop row needs 0.1 + 3 * 0.3 = 1 s at scale 0.6,
    // so its end is compared too.
    for (int f = 0; f < 120; ++f) {
        double d = kDeltas[f % std::size(kDeltas)];
        // The unscaled time is half the scaled one, so a step that picks the wrong clock shows up
        // as a difference.
        Tweens::Update(d, d * 0.5);
        // Compares bit for bit: both ways must round alike, not just come close.
        ASSERT_EQ(std::memcmp(&plain, &own, sizeof(T)), 0) << what << " frame " << f;
        ASSERT_EQ(a->CompletedLoops(), b->CompletedLoops()) << what << " frame " << f;
        ASSERT_EQ(a->Elapsed(), b->Elapsed()) << what << " frame " << f;
        ASSERT_EQ(a->IsActive(), b->IsActive()) << what << " frame " << f;
    }
}

TEST_F(PlainStepTest, ValuesMatchTheTweensOwnStepForEveryKindAndLoopType) {
    const Settings rows[] = {
        {LoopType::Restart, -1, Ease::OutQuad, 0, 1, false},
        {LoopType::Yoyo, -1, Ease::InOutSine, 0.05f, 1.7f, false},
        {LoopType::Incremental, 5, Ease::OutBack, 0, 1, true},
        {LoopType::Restart, 3, Ease::Linear, 0.1f, 0.6f, false},
    };
    for (const auto& s : rows) {
        std::string what = "loop type " + std::to_string(int(s.loop_type));
        ExpectSameAsOwnStep<float>(s, 2, -3.5f, "float, " + what);
        ExpectSameAsOwnStep<Vector2>(s, {1, 2}, {-4, 0.3f}, "vector2, " + what);
        ExpectSameAsOwnStep<Vector3>(s, {1, 2, 3}, {0.1f, -7, 9}, "vector3, " + what);
        ExpectSameAsOwnStep<Vector4>(s, {1, 2, 3, 4}, {4, 3, 2, 1}, "vector4, " + what);
        ExpectSameAsOwnStep<Color>(s, {0, 0.5f, 1, 1}, {1, 0.25f, 0, 0}, "colour, " + what);
    }
}

TEST_F(PlainStepTest, MovesMatchTheTweensOwnStepAndDieWithTheirObject) {
    auto plain = SceneObject::Create("plain");
    auto own = SceneObject::Create("own");
    auto a = tween::DOMove(*plain, {3, -2, 8}, 0.25f);
    auto b = tween::DOMove(*own, {3, -2, 8}, 0.25f);
    for (auto& t : {a, b}) t->SetLoops(-1, LoopType::Yoyo);
    // The callback keeps this tween on its own step while the other one can be batched.
    b->OnUpdate([] {});
    for (int f = 0; f < 60; ++f) {
        Step(1);
        ASSERT_EQ(plain->GetTransform().Position(), own->GetTransform().Position()) << f;
    }
    engine::Destroy(plain);
    engine::Engine::RunFrame();  // destroyed at the frame's end
    // The tween notices that its object is gone when it is next stepped, so one more update is
    // needed.
    Step(1);
    EXPECT_FALSE(a->IsActive());
    EXPECT_TRUE(b->IsActive());
    // The tween of the surviving object is the one left.
    EXPECT_EQ(Tweens::ActiveCount(), 1);
}

TEST_F(PlainStepTest, SettingsAndCallbacksGivenWhileRunningTakeEffect) {
    float value = 0;
    auto t = Tweens::To<float>([] { return 0.0f; }, [&](const float& v) { value = v; }, 1, 1);
    // Without auto-kill the tween outlives its end, and linear easing makes each value below equal
    // to the time passed.
    t->SetEase(Ease::Linear).SetAutoKill(false);
    Tweens::Update(0.25, 0.25);
    Tweens::Update(0.25, 0.25);
    EXPECT_DOUBLE_EQ(t->Elapsed(), 0.5);  // read while the list holds its time

    t->SetTimeScale(0.5f);
    Tweens::Update(0.25, 0.25);
    // Half speed adds 0.25 * 0.5 to 0.5, which gives 0.625.
    EXPECT_FLOAT_EQ(value, 0.625f);

    t->Pause();
    Tweens::Update(0.25, 0.25);
    EXPECT_FLOAT_EQ(value, 0.625f);
    t->Play();

    t->ChangeEndValue(2);
    Tweens::Update(0.25, 0.25);
    // The clock went on from 0.625 to 0.75, and 0.75 of the new end value 2 is 1.5. The paused
    // update added nothing.
    EXPECT_FLOAT_EQ(value, 1.5f);

    std::vector<std::string> calls;
    t->OnUpdate([&] { calls.push_back("update"); }).OnComplete([&] { calls.push_back("done"); });
    // At half speed this adds 0.25 and reaches exactly 1, the end of the only loop.
    Tweens::Update(0.5, 0.5);
    EXPECT_FLOAT_EQ(value, 2);
    // The update callback comes before completion, even in the step that ends the tween.
    EXPECT_EQ(calls, (std::vector<std::string>{"update", "done"}));
    EXPECT_EQ(t->CompletedLoops(), 1);
}

TEST_F(PlainStepTest, ChangesMadeFromCallbacksWithinOneUpdate) {
    float late = 0, after = 0;
    std::vector<TweenPtr> made;
    // Made first, so its callback runs before the victim's turn in the same update.
    auto killer = Tweens::To<float>([] { return 0.0f; }, [](const float&) {}, 1, 10);
    auto victim = Tweens::To<float>([] { return 0.0f; }, [&](const float& v) { late = v; }, 1, 1);
    auto bystander =
        Tweens::To<float>([] { return 0.0f; }, [&](const float& v) { after = v; }, 1, 1);
    for (auto& t : {killer, victim, bystander}) t->SetEase(Ease::Linear);
    // Runs one update before the callback is set, so the changes below hit tweens that have
    // already started.
    Tweens::Update(0.25, 0.25);  // all three started
    float spawned = -1;
    killer->OnUpdate([&] {
        victim->Kill();
        // The callback runs on each update, but only the first may spawn a tween. Killing the
        // victim again does nothing.
        if (!made.empty()) return;
        made.push_back(
            Tweens::To<float>([] { return 5.0f; }, [&](const float& v) { spawned = v; }, 6, 1));
        made.back()->SetEase(Ease::Linear);
    });
    Tweens::Update(0.25, 0.25);
    EXPECT_FLOAT_EQ(late, 0.25f);  // killed before its turn: did not run
    EXPECT_FLOAT_EQ(after, 0.5f);
    EXPECT_FLOAT_EQ(spawned, -1);  // made during the update: waits for the next
    EXPECT_FALSE(victim->IsActive());
    Tweens::Update(0.25, 0.25);
    EXPECT_FLOAT_EQ(late, 0.25f);
    // Its first step is a quarter of the way from 5 to 6.
    EXPECT_FLOAT_EQ(spawned, 5.25f);
}

TEST_F(PlainStepTest, SetterThatGrowsTheListAndKillsItsOwnTween) {
    std::vector<TweenPtr> made;
    float value = 0;
    tween::TweenerPtr<float> self;
    self = Tweens::To<float>(
        [] { return 0.0f; },
        [&](const float& v) {
            value = v;
            // The first update gives 0.25 and returns here; the second gives 0.5 and goes on to
            // grow the list.
            if (v < 0.4f) return;
            for (int i = 0; i < 200; ++i)  // moves the list's storage
                made.push_back(Tweens::To<float>([] { return 0.0f; }, [](const float&) {}, 1, 1));
            // The tween is killed while its own step is still running, after its slot may have
            // moved in memory. The step must not rely on an old reference to that slot.
            self->Kill();
        },
        1, 1);
    self->SetEase(Ease::Linear);
    auto neighbour = Tweens::To<float>([] { return 0.0f; }, [](const float&) {}, 1, 1);
    Tweens::Update(0.25, 0.25);
    Tweens::Update(0.25, 0.25);
    EXPECT_FLOAT_EQ(value, 0.5f);
    EXPECT_FALSE(self->IsActive());
    // A kill from the setter leaves the loop count as it was.
    EXPECT_EQ(self->CompletedLoops(), 0);
    // The neighbour's turn comes after the growth, and it must still receive its full step.
    EXPECT_DOUBLE_EQ(neighbour->Elapsed(), 0.5);
    // The 200 new tweens and the neighbour; the killed one is not counted.
    EXPECT_EQ(Tweens::ActiveCount(), 201);
}

// A tweener whose own Apply does more than set the value is always stepped its own way.
class CountingTweener : public tween::Tweener<float> {
public:
    CountingTweener(int& applies)
        : Tweener<float>([] { return 0.0f; }, [](const float&) {}, 1, 1), applies_(applies) {}

protected:
    void Apply(float eased, int loop) override {
        // A step applies one value, so this counts how often the list stepped the tween.
        ++applies_;
        Tweener<float>::Apply(eased, loop);
    }

private:
    int& applies_;
};

TEST_F(PlainStepTest, RunningListTakesEachTweenOnceAndRefusesNone) {
    int applies = 0;
    auto t = std::make_shared<CountingTweener>(applies);
    Tweens::Add(t);
    Tweens::Add(t);  // already running: stepped once a frame all the same
    // Three short frames stay well inside the 1 s duration, so the tween can't finish and drop
    // out.
    Step(3);
    EXPECT_EQ(applies, 3);
    EXPECT_EQ(Tweens::ActiveCount(), 1);
    EXPECT_THROW(Tweens::Add(nullptr), std::invalid_argument);
}

TEST_F(PlainStepTest, SetterThatThrowsEndsOnlyThatUpdate) {
    float other = 0;
    bool fail = true;
    auto bad = Tweens::To<float>([] { return 0.0f; },
                                 [&](const float&) {
                                     // Exceptions from callbacks are logged by the tween, but one
                                     // from a value setter passes through Tweens::Update to the
                                     // caller.
                                     if (fail) throw std::runtime_error("setter failed");
                                 },
                                 1, 1);
    auto good = Tweens::To<float>([] { return 0.0f; }, [&](const float& v) { other = v; }, 1, 1);
    good->SetEase(Ease::Linear);
    // The failing tween comes first in the list, so the other one gets no step in this update.
    EXPECT_THROW(Tweens::Update(0.25, 0.25), std::runtime_error);
    fail = false;
    Tweens::Update(0.25, 0.25);
    Tweens::Update(0.25, 0.25);
    // If the list still believed it was updating after the throw, later updates would return at
    // once and this value would stay 0.
    EXPECT_GT(other, 0.0f);  // later updates still move tweens
    EXPECT_TRUE(bad->IsActive());
}

TEST_F(PlainStepTest, EngineRunEndingWhileBatchedStopsThem) {
    float value = 0;
    auto t = Tweens::To<float>([] { return 0.0f; }, [&](const float& v) { value = v; }, 1, 1);
    t->SetEase(Ease::Linear);
    Tweens::Update(0.25, 0.25);
    // The first update starts the tween through its own step; by the second the list can step it
    // from its slot.
    Tweens::Update(0.25, 0.25);
    fixture.Restart();
    EXPECT_FALSE(t->IsActive());
    // The reset unbatches before it clears the list, so the time held in the slot is not lost.
    EXPECT_DOUBLE_EQ(t->Elapsed(), 0.5);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
    // The list is empty after the restart, so this update must not reach the old setter.
    Tweens::Update(0.25, 0.25);
    EXPECT_FLOAT_EQ(value, 0.5f);
}

}  // namespace

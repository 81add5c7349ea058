// AnimStateSync over each state kind, SyncParameterMono's frame schedule, the clip holder.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "tamskg/anim_sync.h"

namespace {

using namespace CasualGame::lib_Vorlane::Helper;

// A state that is neither of the two mixer kinds, so it has no parameter to mirror; it overrides
// just the length.
struct ClipLess : animation::PlayerState {
    float Length() const override { return 2; }
};

TEST(AnimStateSync, MirrorsEachStateKindAndWritesBackOnlySpeedAndParameter) {
    auto plain = std::make_shared<ClipLess>();
    auto linear = std::make_shared<animation::LinearMixerState>();
    auto planar = std::make_shared<animation::MixerState2D>();
    linear->parameter = 0.25f;
    planar->parameter = engine::Vector2(0.5f, -1);
    struct Row {
        const char* kind;
        std::shared_ptr<animation::PlayerState> state;
        float from1, from2;  // paraFloat1/2 after SyncFrom (untouched: 9)
    };
    // The expected columns show what each kind provides: a clip touches neither parameter field,
    // the linear mixer fills the first, the 2D mixer fills both from x and y.
    for (const Row& row :
         {Row{"clip", plain, 9, 9}, Row{"linear", linear, 0.25f, 9}, Row{"2D", planar, 0.5f, -1}}) {
        SCOPED_TRACE(row.kind);
        row.state->speed = 1.5f;
        row.state->SetTime(0.5f);
        AnimStateSync sync(row.state);
        // The 9 is a marker that none of the states uses, so a field still at 9 was not written by
        // SyncFrom.
        sync.paraFloat1 = sync.paraFloat2 = 9;
        sync.SyncFrom();
        EXPECT_FLOAT_EQ(sync.Speed, 1.5f);
        EXPECT_FLOAT_EQ(sync.Time, 0.5f);
        EXPECT_FALSE(sync.IsPlaying);
        EXPECT_FLOAT_EQ(sync.paraFloat1, row.from1);
        EXPECT_FLOAT_EQ(sync.paraFloat2, row.from2);
        sync.Speed = 3;
        // Differs from the state's 0.5 so that a write-back of the time would show.
        sync.Time = 7;
        sync.paraFloat1 = 0.75f;
        sync.paraFloat2 = 0.125f;
        sync.SyncTo();
        EXPECT_FLOAT_EQ(row.state->speed, 3);
        EXPECT_FLOAT_EQ(row.state->Time(), 0.5f);  // times are never written back
    }
    // Checked after the loop, on the mixers themselves: the linear one took only the first value,
    // the 2D one took both.
    EXPECT_FLOAT_EQ(linear->parameter, 0.75f);
    EXPECT_FLOAT_EQ(planar->parameter.x, 0.75f);
    EXPECT_FLOAT_EQ(planar->parameter.y, 0.125f);
    AnimStateSync none(nullptr);
    none.SyncFrom();
    none.SyncTo();  // nothing to mirror
}

// Counts the calls in each direction, which makes the schedule of the component visible.
class Counting : public ISync {
public:
    int from = 0, to = 0;
    void SyncFrom() override { ++from; }
    void SyncTo() override { ++to; }
};

TEST(SyncParameterMono, DefaultsWriteBackAfterEveryFrameOnly) {
    engine::testing::EngineFixture engine;
    SyncParameterMono::RegisterType();
    auto o = engine::SceneObject::Create("sync");
    auto mono = o->AddComponent<SyncParameterMono>();
    engine::Engine::RunFrames(2);  // without sync: nothing to run
    auto counting = std::make_shared<Counting>();
    mono->sync = counting;
    engine::Engine::RunFrames(3);
    // With autoUpdate left at its default nothing is read, yet each of the three frames writes
    // back.
    EXPECT_EQ(counting->from, 0);
    EXPECT_EQ(counting->to, 3);
    mono->autoUpdate = true;
    engine::Engine::RunFrames(2);
    EXPECT_EQ(counting->from, 2);
    // Two more frames add to the earlier three, 3 + 2 = 5, while reading starts from zero and
    // reaches 2.
    EXPECT_EQ(counting->to, 5);
}

TEST(SyncParameterMono, ClipHolderAnswersNullForAnUnknownName) {
    engine::testing::EngineFixture engine;
    TamskClipTransition::RegisterType();
    auto o = engine::SceneObject::Create("clips");
    auto holder = o->AddComponent<TamskClipTransition>();
    // The index operator creates the record for "run"; "walk" is never stored.
    holder->clipDict["run"].localPosition = engine::Vector3(1, 0, 0);
    ASSERT_NE(holder->GetByName("run"), nullptr);
    EXPECT_FLOAT_EQ(holder->GetByName("run")->localPosition.x, 1);
    EXPECT_EQ(holder->GetByName("walk"), nullptr);
}

}  // namespace

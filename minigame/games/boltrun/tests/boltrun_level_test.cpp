// Whole levels from the content layouts: loaded and slotted, scripted taps move screws, plates
// swing and fall out, keys open locks, and the level is won. Times are bounded, not exact.
#include "boltrun_fixture.h"

#include <engine/time.h>
#include <functional>

namespace CasualGame::DrellBoltrun {
namespace {

using State = Slot::SlotState;

class BoltrunLevel : public BoltrunFixture {
protected:
    void Play(int level) {
        testing::InstallLayout(level);
        mgr_->editLevel = level;
        ASSERT_TRUE(mgr_->DoAllLoad());
        mgr_->DoAllSlotting();
        Frames(5);
    }
    // Runs frames until done() holds; false after 20 s of game time.
    bool RunUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 1000; ++i) {
            if (done()) return true;
            Frames(1);
        }
        return done();
    }
    bool Won() { return mgr_->resultPanel->ActiveSelf(); }
};

TEST_F(BoltrunLevel, LevelOneTwoMovesFreeThePlateAndWin) {
    Play(1);
    EXPECT_FALSE(Won());
    Plate& plate = PlateById(0);
    Tap(At(Hole(1)));
    ASSERT_EQ(mgr_->curSlot.Get(), &Hole(1));
    EXPECT_TRUE(Hole(1).ScrewObj->IsUp());
    Tap(At(Hole(3)));
    EXPECT_FALSE(mgr_->curSlot);
    EXPECT_EQ(Hole(1).InitState, State::Empty);
    EXPECT_EQ(Hole(3).InitState, State::HaveScrew);
    EXPECT_EQ(Hole(3).ScrewObj->Owner().Layer(), engine::Layers::NameToLayer("UI"));
    EXPECT_FALSE(Hole(3).ScrewObj->HingeJointA->connectedBody);
    // Held by one screw: it swings.
    EXPECT_TRUE(RunUntil([&] { return std::fabs(plate.GetTransform().EulerAngles().z) > 10; }));
    EXPECT_EQ(mgr_->plates.size(), 1u);

    Tap(At(Hole(2)));
    Tap(At(Hole(4)));
    EXPECT_EQ(Hole(2).InitState, State::Empty);
    EXPECT_TRUE(RunUntil([&] { return Won(); }));
    EXPECT_TRUE(mgr_->plates.empty());
    EXPECT_FALSE(plate.Owner().ActiveSelf());
    EXPECT_EQ(mgr_->levelTime, static_cast<int32_t>(mgr_->gameTime));
    EXPECT_LE(mgr_->gameTime, 25.0f);
    EXPECT_EQ(mgr_->titleTxt->text, "第1关");
    EXPECT_EQ(mgr_->timeTxt->text, std::to_string(mgr_->levelTime));
    float stopped = mgr_->gameTime;
    Frames(10);
    EXPECT_EQ(mgr_->gameTime, stopped);
}

TEST_F(BoltrunLevel, LevelTwoFollowsTheGuideOpensTheLockWithTheKeyAndWins) {
    Play(2);
    Plate& high = PlateById(0);
    Plate& low = PlateById(1);
    ASSERT_EQ(mgr_->guideSlot.Get(), &Hole(4));
    EXPECT_TRUE(mgr_->guideForce);
    ASSERT_TRUE(mgr_->GuidePointer());
    EXPECT_TRUE(mgr_->GuidePointer()->ActiveSelf());
    EXPECT_EQ(mgr_->guideTxt->text, "拧下这颗螺丝");
    EXPECT_TRUE(mgr_->guideTxt->Owner().ParentPtr()->ActiveSelf());

    Tap(At(Hole(3)));  // not the guide's hole: nothing
    EXPECT_FALSE(mgr_->curSlot);
    Tap(At(Hole(4)));
    EXPECT_EQ(mgr_->curSlot.Get(), &Hole(4));
    EXPECT_EQ(mgr_->guideSlot.Get(), &Hole(5));
    Tap(At(Hole(5)));
    EXPECT_EQ(Hole(5).InitState, State::HaveScrew);
    EXPECT_FALSE(mgr_->guideSlot);
    EXPECT_FALSE(mgr_->GuidePointer()->ActiveSelf());
    Frames(100);  // the low plate swings on the shared screw

    Tap(At(Hole(7)));  // locked
    EXPECT_EQ(mgr_->LastTip(), ScrewManager::kLockTip);
    EXPECT_EQ(mgr_->tipsTxt->text, ScrewManager::kLockTip);
    EXPECT_FALSE(mgr_->curSlot);

    Tap(At(Hole(2)));
    Tap(At(Hole(6)));
    EXPECT_EQ(Hole(6).InitState, State::HaveScrew);
    // The low plate falls through the key, which flies to the lock and opens it.
    EXPECT_TRUE(RunUntil([&] { return Hole(7).InitState == State::Empty; }));
    EXPECT_TRUE(mgr_->keys.empty());
    EXPECT_TRUE(mgr_->locks.empty());
    EXPECT_TRUE(RunUntil([&] { return !low.Owner().ActiveSelf(); }));
    EXPECT_FALSE(Won());
    EXPECT_TRUE(high.Owner().ActiveSelf());

    Tap(At(Hole(3)));
    Tap(At(Hole(7)));
    EXPECT_EQ(Hole(7).InitState, State::HaveScrew);
    EXPECT_TRUE(RunUntil([&] { return Won(); }));
    EXPECT_TRUE(mgr_->plates.empty());
    EXPECT_EQ(mgr_->levelTime, static_cast<int32_t>(mgr_->gameTime));
}

}  // namespace
}  // namespace CasualGame::DrellBoltrun

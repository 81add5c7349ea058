// The pick on a board of one high plate over a low one (a shared empty hole), a low plate with
// an empty hole, a square low plate for cover cases, board holes and a lock; guide steps and
// the hole masks.
#include <engine/log.h>
#include <render/material.h>
#include <render/shader.h>

#include <regex>
#include <string>

#include "boltrun_fixture.h"

namespace CasualGame::DrellBoltrun {
namespace {

using State = Slot::SlotState;

class BoltrunPick : public BoltrunFixture {
protected:
    // Plates: 0 low bar at (0, 0); 1 high square at (100, 0); 2 low square at (-300, -300).
    // Holes on plates: 10, 11 pin the bar, 12 is empty on the bar, 13 is shared by the square
    // and the bar (empty), 14, 15 pin the square, 16, 17 pin plate 2. Board: 20 and 22 with
    // screws, 21 empty, 23 empty under plate 2's middle, 24 half under its edge, 25 locked.
    LayoutData Board() {
        LayoutData l;
        l.layoutPlates = {PlateRecord(0, 0, 0, 0, 0), PlateRecord(1, 1, 6, 100, 0),
                          PlateRecord(2, 0, 6, -300, -300)};
        l.layoutSlots = {
            SlotRecord(10, 0, State::HaveScrew, -140, 0),
            SlotRecord(11, 0, State::HaveScrew, -30, 0),
            SlotRecord(12, 0, State::Empty, -85, 0),
            SlotRecord(13, 1, State::Empty, 25, 0),
            SlotRecord(14, 1, State::HaveScrew, 50, 80),
            SlotRecord(15, 1, State::HaveScrew, -50, 80),
            SlotRecord(16, 2, State::HaveScrew, -50, 50),
            SlotRecord(17, 2, State::HaveScrew, 50, 50),
            SlotRecord(20, -1, State::HaveScrew, -400, 300),
            SlotRecord(21, -1, State::Empty, -250, 300),
            SlotRecord(22, -1, State::HaveScrew, 400, 300),
            SlotRecord(23, -1, State::Empty, -300, -330),
            SlotRecord(24, -1, State::Empty, -215, -300),
            SlotRecord(25, -1, State::HaveLock, 250, 300),
        };
        return l;
    }
    void BuildBoard(std::vector<LayoutGuide> guides = {}) {
        LayoutData l = Board();
        l.layoutGuides = std::move(guides);
        Build(l);
        Frames(3);
    }
};

TEST_F(BoltrunPick, TapsDecideByWhatLiesUnderThePoint) {
    BuildBoard();
    const int low = engine::Layers::NameToLayer("domain");
    const int cross = engine::Layers::NameToLayer("image_effect");
    const int ui = engine::Layers::NameToLayer("UI");
    struct Case {
        const char* name;
        int lift;    // hole whose screw is lifted first
        int target;  // hole tapped then
        bool moves;
        int layer;           // of the moved screw
        int jointA, jointB;  // plate IDs bound, -1 none
        const char* tip;
    };
    const Case cases[] = {
        {"bare board", 20, 21, true, ui, -1, -1, ""},
        {"one plate, aligned", 21, 12, true, low, 0, -1, ""},
        {"high over low, aligned", 22, 13, true, cross, 1, 0, ""},
        {"under a plate, no hole in it", 12, 23, false, 0, -1, -1, ScrewManager::kCoverTip},
        {"half under a plate's edge", 12, 24, false, 0, -1, -1, ScrewManager::kCoverTip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tap(At(Hole(c.lift)));
        ASSERT_EQ(mgr_->curSlot.Get(), &Hole(c.lift));
        Tap(At(Hole(c.target)));
        Slot& target = Hole(c.target);
        if (!c.moves) {
            EXPECT_EQ(mgr_->LastTip(), std::string(c.tip));
            EXPECT_EQ(target.InitState, State::Empty);
            EXPECT_EQ(mgr_->curSlot.Get(), &Hole(c.lift));  // still lifted
            Tap(At(Hole(c.lift)));                          // put down again
            EXPECT_FALSE(mgr_->curSlot);
            EXPECT_FALSE(Hole(c.lift).ScrewObj->IsUp());
            continue;
        }
        EXPECT_FALSE(mgr_->curSlot);
        EXPECT_EQ(target.InitState, State::HaveScrew);
        EXPECT_EQ(Hole(c.lift).InitState, State::Empty);
        Screw& screw = *target.ScrewObj;
        EXPECT_EQ(screw.Owner().Layer(), c.layer);
        auto bound = [&](const engine::Handle<engine::HingeJoint2D>& j) {
            engine::Rigidbody2D* body = j->connectedBody.Get();
            if (!body) return -1;
            return body->Owner().GetComponent<Plate>()->ID;
        };
        EXPECT_EQ(bound(screw.HingeJointA), c.jointA);
        EXPECT_EQ(bound(screw.HingeJointB), c.jointB);
        EXPECT_TRUE(std::any_of(mgr_->screws.begin(), mgr_->screws.end(),
                                [&](auto& s) { return s.Get() == &screw; }));
        Frames(2);
    }
}

TEST_F(BoltrunPick, EachHitIsLoggedWithItsBoundsPointAndParentThenTheDecision) {
    BuildBoard();
    engine::LogCapture log;
    Tap(At(Hole(21)));
    const std::string name = Hole(21).Owner().Name();
    const std::string num = R"(-?[0-9.e+-]+)";
    const std::string pt = "\\(" + num + ", " + num + "\\)";
    const std::regex hit_line("UpdatePick - name:" + name + ", bounds:Center: " + pt +
                              ", Extents: " + pt + ", index:[0-9]+, hit:" + pt + ", parent:.+");
    int hits = 0, decisions = 0;
    for (const auto& e : log.Entries()) {
        if (e.message.rfind("UpdatePick - name:" + name + ",", 0) == 0) {
            ++hits;
            EXPECT_TRUE(std::regex_match(e.message, hit_line)) << e.message;
            EXPECT_EQ(e.level, engine::LogLevel::Warning);
        }
        if (e.message.find("UpdatePick - inLock:False, inSlot:True") != std::string::npos)
            ++decisions;
    }
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(decisions, 1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                             "-------------------------------------------------"));
}

TEST_F(BoltrunPick, TapsNobodyHearsStillDecideAndALaterListenerGetsTheSameLines) {
    BuildBoard();
    // Picks straight after one another, without frames: the plates stay exactly where they are.
    auto pick = [&](int hole) {
        engine::Vector3 screen =
            mgr_->uiCamera->WorldToScreenPoint(Hole(hole).GetTransform().Position());
        mgr_->Pick({screen.x, screen.y});
    };
    auto pickLines = [](const engine::LogCapture& log) {
        std::vector<std::string> out;
        for (const auto& e : log.Entries()) out.push_back(e.message);
        return out;
    };
    std::vector<std::string> heard;
    {
        engine::LogCapture log;
        pick(13);  // empty, under both plates, nothing lifted: changes nothing
        heard = pickLines(log);
    }
    ASSERT_EQ(heard.size(), 7u);  // five hits, the rule, the decision

    engine::Log::RemoveSink(sink_);
    engine::Log::SetConsole(false);
    ASSERT_FALSE(engine::Log::Enabled(engine::LogLevel::Warning));
    pick(20);
    EXPECT_EQ(mgr_->curSlot.Get(), &Hole(20));
    pick(20);
    EXPECT_FALSE(mgr_->curSlot);

    engine::LogCapture late;
    pick(13);
    engine::Log::SetConsole(true);
    EXPECT_EQ(pickLines(late), heard);
}

TEST_F(BoltrunPick, ATapAfterTheCameraOrItsParentMovedUsesTheNewRay) {
    // The screen point of hole 20 lifts its screw; once the camera has moved by the step from
    // hole 20 to hole 21, the same screen point lies on hole 21 and drives the screw in there.
    struct Case {
        const char* name;
        bool moveParent;
    };
    for (const Case& c : {Case{"camera moved", false}, Case{"camera's parent moved", true}}) {
        SCOPED_TRACE(c.name);
        BuildBoard();
        render::Camera& camera = *mgr_->uiCamera;
        auto rig = engine::SceneObject::Create("CameraRig");
        camera.Owner().SetParent(rig, true);
        const engine::Vector3 from = Hole(20).GetTransform().Position();
        const engine::Vector3 to = Hole(21).GetTransform().Position();
        const engine::Vector3 screen = camera.WorldToScreenPoint(from);
        mgr_->Pick({screen.x, screen.y});
        ASSERT_EQ(mgr_->curSlot.Get(), &Hole(20));

        engine::Transform& moved = c.moveParent ? rig->GetTransform() : camera.GetTransform();
        moved.SetPosition(moved.Position() + (to - from));
        mgr_->Pick({screen.x, screen.y});
        EXPECT_FALSE(mgr_->curSlot);
        EXPECT_EQ(Hole(21).InitState, State::HaveScrew);
        EXPECT_EQ(Hole(20).InitState, State::Empty);
    }
}

TEST_F(BoltrunPick, LocksShowTheirTipAndScrewsSwapOrGoDown) {
    BuildBoard();
    auto bubble = engine::SceneObject::Create("TipBubble");
    auto anim = testing::AddAnimator(*bubble, {"Hidden", "ShowTips"});
    auto text = mgr_->resultPanel->AddComponent<ui::Text>();
    mgr_->tipsAnim = anim;
    mgr_->tipsTxt = text;
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("Hidden"));
    Tap(At(Hole(25)));
    EXPECT_EQ(text->text, ScrewManager::kLockTip);
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("ShowTips"));
    engine::Vector3 at = bubble->GetTransform().Position();
    engine::Vector3 lock = Hole(25).LockObj->GetTransform().Position();
    EXPECT_NEAR(at.x, lock.x, 1e-4);
    EXPECT_NEAR(at.y, lock.y, 1e-4);
    EXPECT_FALSE(mgr_->curSlot);

    Tap(At(Hole(20)));
    Tap(At(Hole(22)));  // another screw: swap
    EXPECT_EQ(mgr_->curSlot.Get(), &Hole(22));
    EXPECT_FALSE(Hole(20).ScrewObj->IsUp());
    EXPECT_TRUE(Hole(22).ScrewObj->IsUp());
    Tap(At(Hole(22)));  // again: down
    EXPECT_FALSE(mgr_->curSlot);
    EXPECT_FALSE(Hole(22).ScrewObj->IsUp());
    Tap(At(Hole(21)));  // nothing lifted: an empty hole does nothing
    EXPECT_EQ(Hole(21).InitState, State::Empty);
}

TEST_F(BoltrunPick, GuidesForceOrGiveWayAndHideAnEmptyText) {
    auto bubble = engine::SceneObject::Create("Bubble");
    auto label = engine::SceneObject::Create("GuideText");
    label->SetParent(bubble);
    auto text = label->AddComponent<ui::Text>();
    mgr_->guideTxt = text;
    BuildBoard({LayoutGuide{true, 20, "first"}, LayoutGuide{false, 21, ""},
                LayoutGuide{false, 12, "third"}});
    ASSERT_EQ(mgr_->guideSlot.Get(), &Hole(20));
    EXPECT_EQ(text->text, "first");
    EXPECT_TRUE(bubble->ActiveSelf());

    Tap(At(Hole(22)));  // forced: another hole does nothing
    EXPECT_FALSE(mgr_->curSlot);
    EXPECT_EQ(mgr_->guideSlot.Get(), &Hole(20));
    Tap(At(Hole(20)));  // the guide's hole: lifted, next step
    EXPECT_EQ(mgr_->curSlot.Get(), &Hole(20));
    EXPECT_EQ(mgr_->guideIndex, 1);
    EXPECT_EQ(mgr_->guideSlot.Get(), &Hole(21));
    EXPECT_FALSE(bubble->ActiveSelf());  // empty text
    engine::Vector3 p = mgr_->GuidePointer()->GetTransform().Position();
    engine::Vector3 h = Hole(21).GetTransform().Position();
    EXPECT_NEAR(p.x, h.x, 1e-4);
    EXPECT_NEAR(p.y, h.y, 1e-4);

    Tap(At(Hole(22)));  // not forced: guides cancelled and the move made (swap)
    EXPECT_EQ(mgr_->curSlot.Get(), &Hole(22));
    EXPECT_FALSE(mgr_->guideSlot);
    EXPECT_TRUE(mgr_->layoutData.layoutGuides.empty());
    EXPECT_FALSE(mgr_->GuidePointer()->ActiveSelf());
}

TEST_F(BoltrunPick, MasksTakeTheFirstTwentyHolesOnly) {
    auto shader = render::Shader::Find("Boltrun/Mask");
    auto base = std::make_shared<render::Material>(shader, "base");
    auto lowMask = std::make_shared<render::Material>(shader, "low");
    mgr_->uimaskBase = base;
    mgr_->uimaskLow = lowMask;
    LayoutData l;
    l.layoutPlates = {PlateRecord(0, 0, 6, 0, -400)};
    l.layoutSlots = {SlotRecord(0, 0, State::HaveScrew, -50, 50),
                     SlotRecord(1, 0, State::HaveScrew, 50, 50)};
    for (int i = 0; i < 19; ++i)
        l.layoutSlots.push_back(SlotRecord(10 + i, -1, State::Empty, -500 + 50.0f * i, 400));
    Build(l);
    // Slotting moved the plate's holes to the board's end: they are the 20th and 21st holes.
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(mgr_->slots.size(), 21u);
        EXPECT_EQ(base->GetInt("_PointCount"), 20);
        EXPECT_EQ(lowMask->GetInt("_PointCount"), 1);
        auto lows = lowMask->GetVectorArray("_PointsArr");
        ASSERT_EQ(lows.size(), 20u);
        engine::Vector2 twentieth = At(*mgr_->slots[19]);
        EXPECT_NEAR(lows[0].x, twentieth.x, 1e-3);
        EXPECT_NEAR(lows[0].y, twentieth.y, 1e-3);
        for (size_t i = 1; i < lows.size(); ++i)
            EXPECT_EQ(lows[i], (engine::Vector4{-10000, -10000, 0, 0}));
        auto points = base->GetVectorArray("_PointsArr");
        engine::Vector2 last = At(*mgr_->slots[20]);
        for (auto& v : points) EXPECT_FALSE(v.x == last.x && v.y == last.y);
    };
    check("right after slotting, before any frame");
    Frames(1);
    check("after a frame");

    engine::DestroyImmediate(mgr_->OwnerHandle());
    EXPECT_EQ(base->GetInt("_PointCount"), 0);
    EXPECT_EQ(lowMask->GetInt("_PointCount"), 0);
}

}  // namespace
}  // namespace CasualGame::DrellBoltrun

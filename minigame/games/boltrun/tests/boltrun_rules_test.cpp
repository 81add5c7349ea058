// Rules on the physics world: the five switched-off layer pairs, a key that fires once and
// spends itself on the nearest free lock, and plates leaving through the end area together.
#include <engine/scene.h>
#include <physics2d/collider2d.h>
#include <physics2d/rigidbody2d.h>

#include "boltrun_fixture.h"

namespace CasualGame::DrellBoltrun {
namespace {

using State = Slot::SlotState;

class BoltrunRules : public BoltrunFixture {};

// Counts how often its object is shown.
class ShowCounter : public engine::Component {
public:
    int shown = 0;

protected:
    void OnEnabled() override { ++shown; }
};

TEST_F(BoltrunRules, FivePairsPassThroughWhileTheManagerLivesAndCollideAfter) {
    auto layer = [](const char* n) { return engine::Layers::NameToLayer(n); };
    const std::pair<const char*, const char*> off[] = {{"aircraft", "building"},
                                                       {"aircraft", "domain"},
                                                       {"building", "subgrade"},
                                                       {"aircraft", "image_effect"},
                                                       {"building", "image_effect"}};
    for (auto [a, b] : off)
        EXPECT_TRUE(engine::Physics2D::GetIgnoreLayerCollision(layer(a), layer(b)));
    EXPECT_FALSE(engine::Physics2D::GetIgnoreLayerCollision(layer("aircraft"), layer("subgrade")));

    // A box on the low-plate layer dropped on a floor on the high-plate layer.
    auto drop = [&] {
        auto floor = engine::SceneObject::Create("floor");
        floor->SetLayer(layer("building"));
        floor->GetTransform().SetPosition({0, 50, 0});
        floor->AddComponent<engine::BoxCollider2D>()->size = {10, 1};
        auto box = engine::SceneObject::Create("box");
        box->SetLayer(layer("aircraft"));
        box->GetTransform().SetPosition({0, 52, 0});
        box->AddComponent<engine::Rigidbody2D>();
        box->AddComponent<engine::BoxCollider2D>();
        Frames(100);
        float y = box->GetTransform().Position().y;
        engine::DestroyImmediate(floor);
        engine::DestroyImmediate(box);
        return y;
    };
    EXPECT_LT(drop(), 45.0f);  // fell through
    engine::DestroyImmediate(scene_);
    for (auto [a, b] : off)
        EXPECT_FALSE(engine::Physics2D::GetIgnoreLayerCollision(layer(a), layer(b)));
    EXPECT_GT(drop(), 50.0f);  // rests on the floor
}

TEST_F(BoltrunRules, AKeyFiresOnceAndTwoKeysNeverShareALock) {
    LayoutData l;
    // Two plates fall, each through a key; both keys lie nearer to lock 2 than to lock 3, and
    // the second is touched while the first is still flying to lock 2.
    l.layoutPlates = {PlateRecord(0, 0, 6, -150, 0), PlateRecord(1, 1, 6, 150, 0)};
    l.layoutSlots = {SlotRecord(2, -1, State::HaveLock, 0, 500),
                     SlotRecord(3, -1, State::HaveScrewAndLock, 1200, 500)};
    l.layoutKeys = {LayoutKey{4, {-150, -300}}, LayoutKey{5, {150, -600}}};
    Build(l);
    auto unlock = testing::AddAnimator(Hole(2).LockObj->Owner(), {"Locked", "Unlock"});
    Hole(2).LockObj->Animator = unlock;
    Key& first = *mgr_->keys[0];
    int fired = 0;
    first.OnTrigger.AddListener([&](Key*) { ++fired; });
    ASSERT_TRUE([&] {
        for (int i = 0; i < 300 && Hole(3).InitState != State::HaveScrew; ++i) Frames(1);
        return true;
    }());
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(first.Collider->Enabled());
    // Both locks opened, each by its own key (the nearest free one each time).
    for (int i = 0; i < 200 && Hole(2).InitState != State::Empty; ++i) Frames(1);
    EXPECT_EQ(Hole(2).InitState, State::Empty);
    EXPECT_TRUE(unlock->GetCurrentAnimatorStateInfo(0).IsName("Unlock"));
    EXPECT_EQ(Hole(3).InitState, State::HaveScrew);
    EXPECT_TRUE(mgr_->locks.empty());
    EXPECT_TRUE(mgr_->keys.empty());
}

TEST_F(BoltrunRules, TwoPlatesLeavingInOneStepAreEachRemovedOnceAndWinOnce) {
    auto counter = mgr_->resultPanel->AddComponent<ShowCounter>();
    LayoutData l;
    l.layoutPlates = {PlateRecord(0, 0, 6, -150, 0), PlateRecord(1, 1, 6, 150, 0)};
    Build(l);
    Frames(1);
    ASSERT_FALSE(mgr_->resultPanel->ActiveSelf());
    int before = counter->shown;
    for (int i = 0; i < 500 && !mgr_->resultPanel->ActiveSelf(); ++i) Frames(1);
    EXPECT_TRUE(mgr_->plates.empty());
    EXPECT_TRUE(mgr_->resultPanel->ActiveSelf());
    EXPECT_EQ(counter->shown - before, 1);
    EXPECT_FALSE(PlateById(0).Owner().ActiveSelf());
    EXPECT_FALSE(PlateById(1).Owner().ActiveSelf());
}

}  // namespace
}  // namespace CasualGame::DrellBoltrun

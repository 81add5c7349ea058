// CardConfig and placement: the fitting rules, the offsets' clamping, card-local points in other
// spaces, the two errors and the wire box.
#include <gtest/gtest.h>

#include "card_fixture.h"
#include "engine/log.h"

namespace cardtest {
namespace {

using Skelt::Battle::Card;
using Skelt::Battle::CardUtility;
using Align = Skelt::Battle::CardConfig::Alignment;
using engine::Vector2;
using engine::Vector3;

class CardConfig : public CardFixture {
protected:
    // A card with box centre (0, 1), size (2, 4) and head anchor (0.5, 1.5); a space at
    // (10, 0, 0) with the given world scale.
    void Make(Vector3 space_scale = {2, 2, 2}) {
        card_object_ = engine::SceneObject::Create("Card");
        config_ = card_object_->AddComponent<Skelt::Battle::CardConfig>();
        config_->center = {0, 1};
        config_->size = {2, 4};
        config_->anchor = {0.5f, 1.5f};
        card_ = card_object_->GetComponent<Card>();
        space_ = engine::SceneObject::Create("Frame");
        space_->GetTransform().SetPosition({10, 0, 0});
        space_->GetTransform().SetLocalScale(space_scale);
    }

    ObjectHandle card_object_, space_;
    engine::Handle<Skelt::Battle::CardConfig> config_;
    engine::Handle<Card> card_;
};

void ExpectNear(Vector2 a, Vector2 b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
}

// Box centred on the space with half sizes (2, 2): the width fit gives s = 4 / 2 / 2 = 1, the
// height fit s = 4 / 2 / 4 = 0.5. In the space, the box runs from (-1, -1) to (1, 1).
//   s = 1:   upper-right (0, -2), lower-left (0, 0), middle (0, -1), head (-0.5, -1.5),
//            fixed head (0, -1.5)
//   s = 0.5: upper-right (0.5, -0.5), lower-left (-0.5, -0.5), middle (0, -0.5),
//            head (-0.25, -0.75), fixed head (0.5, -0.5)
TEST_F(CardConfig, EveryAlignmentFitsTheBox) {
    struct Case {
        int32_t rule;
        float scale;
        Vector2 position;
    };
    const Case cases[] = {
        {0, 1, {0, -1.5f}},  // Auto: wider box than card, width fit, as HeadFit
        {1, 1, {0, -2}},       {2, 1, {0, -1}},
        {3, 1, {0, 0}},        {4, 0.5f, {-0.5f, -0.5f}},
        {5, 0.5f, {0, -0.5f}}, {6, 0.5f, {0.5f, -0.5f}},
        {7, 1, {0, -1.5f}},    {8, 0.5f, {0.5f, -0.5f}},
        {42, 1, {0, -1.5f}},  // out of range: as Auto
    };
    const engine::Bounds box({10, 0, 0}, {4, 4, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        Make();
        config_->aligment = Align(c.rule);
        card_object_->GetTransform().SetPosition({50, 50, 5});
        card_->SetupTransform(box, space_);
        const auto& t = card_object_->GetTransform();
        EXPECT_EQ(card_object_->Parent(), space_);
        EXPECT_EQ(t.LocalScale(), (Vector3{c.scale, c.scale, c.scale}));
        ExpectNear({t.LocalPosition().x, t.LocalPosition().y}, c.position);
        EXPECT_EQ(t.LocalPosition().z, 0);
        if (c.rule == 1) {  // the box's upper-right corner lands on the target's
            Vector3 corner = t.TransformPoint({1, 3, 0});
            EXPECT_NEAR(corner.x, 12, 1e-5f);
            EXPECT_NEAR(corner.y, 2, 1e-5f);
        }
    }
}

TEST_F(CardConfig, AutoTakesTheHeightFitOnARatioTie) {
    // Box ratio 1:2 equals the card's; a space scaled (2, 1) makes the two fits differ:
    // width 2 / 2 / 2 = 0.5, height 4 / 1 / 4 = 1.
    Make({2, 1, 1});
    card_->SetupTransform(engine::Bounds({10, 0, 0}, {2, 4, 0}), space_);
    const auto& t = card_object_->GetTransform();
    EXPECT_EQ(t.LocalScale(), (Vector3{1, 1, 1}));
    ExpectNear({t.LocalPosition().x, t.LocalPosition().y}, {-0.5f, -1});  // as FitHead
}

TEST_F(CardConfig, FixedHeadCentreClampsToTheBoxEdges) {
    struct Case {
        const char* what;
        Vector2 anchor;
        float scale;
        Vector2 expected;
    };
    const Case cases[] = {
        {"anchor kept", {0.5f, 1.5f}, 1, {0, -1.5f}},
        {"upper edge would drop below the target's", {0, 3.5f}, 1, {0, -2}},
        {"lower edge would rise above the target's", {0, -0.5f}, 1, {0, 0}},
        {"smaller than the target, below upper-right", {0.5f, 1.5f}, 0.5f, {0.5f, -0.5f}},
        {"smaller than the target, above it", {-3, -3}, 0.5f, {-0.5f, -0.5f}},
    };
    Make();
    const engine::Bounds box({10, 0, 0}, {4, 4, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        config_->anchor = c.anchor;
        ExpectNear(
            CardUtility::GetOffsetHeadCenterFixed(box, *config_, c.scale, space_->GetTransform()),
            c.expected);
    }
}

TEST_F(CardConfig, LocalToSpaceUnderARotatedScaledSpaceAndWithNone) {
    Make();
    card_object_->GetTransform().SetPosition({1, 2, 0});
    card_object_->GetTransform().SetLocalScale({2, 2, 2});
    space_->GetTransform().SetPosition({3, 0, 0});
    space_->GetTransform().SetRotation(engine::Quaternion::Euler({0, 0, 90}));
    config_->shifaPoint = {1, 1};
    config_->shoujiPoint = {-1, 0};

    // (1, 1) is world (3, 4); relative to the space (0, 4), turned back 90 degrees (4, 0),
    // halved (2, 0).
    EXPECT_TRUE(engine::Approximately(card_->GetShifaPoint(space_), {2, 0, 0}));
    EXPECT_TRUE(engine::Approximately(card_->GetShifaPoint({}), {3, 4, 0}));
    EXPECT_TRUE(engine::Approximately(card_->GetShoujiPoint({}), {-1, 2, 0}));
    ExpectNear(card_->GetAnchorPoint({}), {2, 5});  // the anchor in world coordinates
    ObjectHandle gone = engine::SceneObject::Create("gone");
    engine::DestroyImmediate(gone);
    EXPECT_TRUE(engine::Approximately(card_->LocalToSpace({1, 1}, gone), {3, 4, 0}));

    auto box = card_->GetWireBox();
    ASSERT_TRUE(box);
    EXPECT_TRUE(engine::Approximately(box->center, {1, 4, 0}));
    EXPECT_TRUE(engine::Approximately(box->size, {4, 8, 0}));
}

TEST_F(CardConfig, ErrorsLeaveTheCardWhereItIs) {
    ObjectHandle bare = engine::SceneObject::Create("Bare");
    auto lonely = bare->AddComponent<Card>();
    Make();
    engine::LogCapture log;
    lonely->SetupTransform(engine::Bounds({0, 0, 0}, {1, 1, 0}), space_);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Config is null name:Bare"));
    EXPECT_FALSE(bare->Parent());
    EXPECT_FALSE(lonely->GetWireBox());

    card_object_->GetTransform().SetPosition({7, 7, 7});
    card_->SetupTransform(engine::Bounds({0, 0, 0}, {1, 1, 0}), {});
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "space is null"));
    EXPECT_EQ(card_object_->GetTransform().Position(), (Vector3{7, 7, 7}));
}

TEST_F(CardConfig, AddsACardOnlyWhenMissing) {
    ObjectHandle fresh = engine::SceneObject::Create("Fresh");
    fresh->AddComponent<Skelt::Battle::CardConfig>();
    EXPECT_EQ(fresh->GetComponents<Card>().size(), 1u);
    EXPECT_EQ(fresh->GetComponent<Card>()->config,
              fresh->GetComponent<Skelt::Battle::CardConfig>());

    ObjectHandle with_card = engine::SceneObject::Create("WithCard");
    with_card->AddComponent<Card>();
    with_card->AddComponent<Skelt::Battle::CardConfig>();
    EXPECT_EQ(with_card->GetComponents<Card>().size(), 1u);
}

}  // namespace
}  // namespace cardtest

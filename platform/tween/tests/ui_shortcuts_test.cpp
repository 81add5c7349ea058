// UI tweens: anchored position and size along the ease, graphic fade, image fill and slider
// value kept in range, text typed out by whole characters, and tweens dying with their widget.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "tween/ui_shortcuts.h"

namespace {

using engine::Vector2;
using tween::Ease;

// Runs tweens on UI components that share one panel object. The fixture comes first, then type
// registration, then the panel with its RectLayout; members are built in that order, so it must be
// kept. Tests add further widgets to the panel, step frames of 0.25 s and read the widgets' own
// fields. Destroying the panel ends the tweens of its components.
class TweenUiTest : public ::testing::Test {
protected:
    engine::testing::EngineFixture fixture{0.25};
    bool registered = (ui::RegisterTypes(), true);
    engine::ObjectHandle panel = [] {
        auto o = engine::SceneObject::Create("panel");
        o->AddComponent<ui::RectLayout>();
        return o;
    }();
};

TEST_F(TweenUiTest, RectanglesAndWidgetsFollowTheEase) {
    auto rect = panel->GetComponent<ui::RectLayout>();
    auto image = panel->AddComponent<ui::Image>();
    auto slider = panel->AddComponent<ui::Slider>();
    slider->maxValue = 10;
    tween::DOAnchorPos(*rect, {100, -50}, 1)->SetEase(Ease::Linear);
    tween::DOSizeDelta(*rect, {200, 100}, 1)->SetEase(Ease::Linear);
    tween::DOFade(*image, 0, 1)->SetEase(Ease::Linear);
    tween::DOFillAmount(*image, 2, 1)->SetEase(Ease::Linear);  // from 1 towards 2, kept at 1
    // The end 20 lies above maxValue. Half way the ease gives 10, right at the limit; an end cut
    // to 10 beforehand would give 5.
    tween::DOValue(*slider, 20, 1)->SetEase(Ease::Linear);
    engine::Engine::RunFrames(2);
    EXPECT_EQ(rect->AnchoredPosition(), Vector2(50, -25));
    // The width goes from 100 to 200 and the height stays at 100.
    EXPECT_EQ(rect->sizeDelta, Vector2(150, 100));
    EXPECT_FLOAT_EQ(image->color.a, 0.5f);
    EXPECT_FLOAT_EQ(image->FillAmount(), 1);
    EXPECT_FLOAT_EQ(slider->Value(), 10);
    engine::Engine::RunFrames(2);
    EXPECT_EQ(rect->AnchoredPosition(), Vector2(100, -50));
    EXPECT_FLOAT_EQ(image->color.a, 0);

    tween::DOAnchorPosY(*rect, 0, 1);
    // The target is the RectLayout component, not the panel. Its earlier tweens are finished, so
    // only the new one counts.
    EXPECT_EQ(tween::Tweens::Kill(rect.Get()), 1);
    auto t = tween::DOColor(*image, engine::Color(1, 0, 0, 1), 1);
    engine::Destroy(panel);
    engine::Engine::RunFrames(2);
    EXPECT_FALSE(t->IsActive());
}

TEST_F(TweenUiTest, TextIsTypedOutByWholeCharacters) {
    auto text = panel->AddComponent<ui::Text>();
    text->text = "old";
    tween::DOText(*text, "añ日z", 1)->SetEase(Ease::Linear);
    // The old text is gone before any frame has run.
    EXPECT_EQ(text->text, "");
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        engine::Engine::RunFrame();
        seen.push_back(text->text);
    }
    // Four characters in 1 s make one per frame. In UTF-8 they take 1, 2, 3 and 1 bytes, so
    // counting bytes would cut the third character in two at 0.75 s.
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "añ", "añ日", "añ日z"}));
}

}  // namespace

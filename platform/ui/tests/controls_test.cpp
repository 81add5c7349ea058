// Controls: clicks through the event system (and ignored when not interactable), toggles, slider
// ranges, input-field filtering and limits, dropdown values and captions, scroll-rect drags within
// bounds, and the label pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "engine/type_registry.h"
#include "input/testing/input_driver.h"
#include "ui/controls.h"
#include "ui/dropdown.h"
#include "ui/gui.h"
#include "ui/input_field.h"
#include "ui/rect_layout.h"
#include "ui/scroll_rect.h"

namespace {

using engine::Vector2;

// Tests the ui controls inside a running engine, partly through simulated pointer input and partly
// by direct calls. The fixture starts the engine, registers the ui types, then makes the input
// driver, an event system and a canvas; this follows the declaration order of its members, which
// therefore matters. Button, toggle and scroll-rect tests place raycastable images with Widget and
// send input through the driver, so the whole path from pointer to component is covered. Slider,
// input field and dropdown are driven through their own methods.
class ControlsTest : public ::testing::Test {
protected:
    engine::testing::EngineFixture fixture;
    // The comma expression runs the registration as part of member initialisation, after the
    // engine fixture and before canvas adds components of those types.
    bool registered = (ui::RegisterTypes(), true);
    input::testing::InputDriver driver;
    // Built by a lambda called on the spot. The event system sits on an object of its own, and
    // only the canvas handle is kept.
    engine::ObjectHandle canvas = [] {
        engine::SceneObject::Create("EventSystem")->AddComponent<ui::EventSystem>();
        auto o = engine::SceneObject::Create("canvas");
        o->AddComponent<ui::Canvas>();
        o->AddComponent<ui::GraphicRaycaster>();
        return o;
    }();

    engine::ObjectHandle Widget(const char* name, Vector2 centre, Vector2 size) {
        auto o = engine::SceneObject::Create(name);
        o->SetParent(canvas);
        // Set after parenting and as a world position, so centre is in screen coordinates whatever
        // the parent's position.
        o->GetTransform().SetPosition({centre.x, centre.y, 0});
        o->AddComponent<ui::RectLayout>()->sizeDelta = size;
        o->AddComponent<ui::Image>();
        return o;
    }
    void Tap(Vector2 at) {
        driver.Tap(0, at);
        // Two frames let both the press and the release of the tap be processed before the caller
        // checks anything.
        engine::Engine::RunFrames(2);
    }
};

TEST_F(ControlsTest, TapsClickButtonsAndFlipTogglesOnlyWhenInteractable) {
    auto button = Widget("ok", {50, 50}, {80, 30})->AddComponent<ui::Button>();
    int clicks = 0;
    button->AddListener([&] { ++clicks; });
    // Placed between two counting listeners: the count reaches 2 only if the exception is
    // contained and the third listener still runs.
    button->AddListener([] { throw std::runtime_error("listener fails"); });
    button->AddListener([&] { ++clicks; });
    Tap({50, 50});
    EXPECT_EQ(clicks, 2) << "a failing listener does not stop the others";
    button->interactable = false;
    Tap({50, 50});
    EXPECT_EQ(clicks, 2);

    auto toggle_object = Widget("sound", {200, 50}, {30, 30});
    auto check = engine::SceneObject::Create("check");
    check->SetParent(toggle_object);
    auto toggle = toggle_object->AddComponent<ui::Toggle>();
    toggle->graphic = check->AddComponent<ui::Image>();
    std::vector<bool> changes;
    // The toggle starts on, which is why the first tap below turns it off.
    toggle->onValueChanged.AddListener([&](bool on) { changes.push_back(on); });
    Tap({200, 50});
    EXPECT_FALSE(toggle->IsOn());
    EXPECT_FALSE(toggle->graphic->Enabled()) << "the check mark hides when off";
    toggle->SetIsOn(false);  // no change, no event
    // Turns the toggle back on silently: the check mark has to follow, but no entry is added to
    // changes.
    toggle->SetIsOnWithoutNotify(true);
    EXPECT_TRUE(toggle->graphic->Enabled());
    Tap({200, 50});
    // Two entries, one for each tap, both going from on to off. The repeated SetIsOn(false) and
    // the silent change left no trace.
    EXPECT_EQ(changes, (std::vector<bool>{false, false}));
}

TEST_F(ControlsTest, SliderKeepsItsRange) {
    auto slider = engine::SceneObject::Create("s")->AddComponent<ui::Slider>();
    // The last three rows hold the less obvious rules. Reversed bounds 10..0 work as 0..10, so 5
    // stays and 20 becomes 10. NaN ends at 0, not at the 10 left by the row before, so it is
    // replaced and not merely ignored.
    struct Row {
        float min, max;
        bool whole;
        float set, expect;
    } rows[] = {{0, 10, false, 12, 10}, {0, 10, false, -1, 0},  {0, 10, true, 3.6f, 4},
                {10, 0, false, 5, 5},   {10, 0, false, 20, 10}, {0, 10, false, NAN, 0}};
    for (const auto& r : rows) {
        // One slider serves every row, so the bounds and the whole-number flag are set before the
        // value that is to be checked against them.
        slider->minValue = r.min;
        slider->maxValue = r.max;
        slider->wholeNumbers = r.whole;
        slider->SetValue(r.set);
        EXPECT_EQ(slider->Value(), r.expect) << r.min << ".." << r.max << " set " << r.set;
    }
    int events = 0;
    slider->onValueChanged.AddListener([&](float) { ++events; });
    // Setting the value it already has must not raise the event.
    slider->SetValue(slider->Value());
    EXPECT_EQ(events, 0);
}

TEST_F(ControlsTest, InputFieldFiltersTypingByContentTypeAndLimit) {
    auto o = engine::SceneObject::Create("name");
    auto field = o->AddComponent<ui::InputField>();
    field->textComponent = o->AddComponent<ui::Text>();
    // Typed text goes in as one string and is filtered character by character: a minus sign
    // survives only in front ("-1a2-3" gives "-123"), and a second decimal point is dropped while
    // the digits after it stay. The limit of 3 counts characters and not bytes; the Japanese
    // characters take three bytes each in UTF-8, so nine bytes are kept. In the last row E6 opens
    // a three-byte sequence of which just two bytes follow through, and both are dropped.
    struct Row {
        ui::ContentType type;
        int limit;
        std::string typed, expect;
    } rows[] = {
        {ui::ContentType::Standard, 0, "a\nb", "ab"},
        {ui::ContentType::IntegerNumber, 0, "-1a2-3", "-123"},
        {ui::ContentType::DecimalNumber, 0, "1.5.2", "1.52"},
        {ui::ContentType::Pin, 0, "12-34", "1234"},
        {ui::ContentType::Alphanumeric, 0, "ab c!9", "abc9"},
        {ui::ContentType::EmailAddress, 0, "a b@c.d", "ab@c.d"},
        {ui::ContentType::Standard, 3, "日本語です", "日本語"},  // whole characters
        {ui::ContentType::Standard, 0, "ok\xE6\x97", "ok"},      // a cut-off sequence
    };
    for (const auto& r : rows) {
        field->contentType = r.type;
        field->characterLimit = r.limit;
        // The same field is used for each row, so the previous text is cleared first; activation
        // is needed because an unfocused field ignores InsertText.
        field->SetTextWithoutNotify("");
        field->ActivateInputField();
        field->InsertText(r.typed);
        EXPECT_EQ(field->GetText(), r.expect) << r.typed;
    }

    std::vector<std::string> changed, ended;
    field->onValueChanged.AddListener([&](const std::string& t) { changed.push_back(t); });
    field->onEndEdit.AddListener([&](const std::string& t) { ended.push_back(t); });
    field->contentType = ui::ContentType::Password;
    field->characterLimit = 0;
    field->SetText("pw");
    // The text component shows one asterisk per character, while GetText() still returns "pw".
    EXPECT_EQ(field->textComponent->text, "**");
    field->DeactivateInputField();
    field->InsertText("x");  // not focused: ignored
    field->readOnly = true;
    field->ActivateInputField();
    field->InsertText("y");
    EXPECT_EQ(field->GetText(), "pw");
    field->SetEnabled(false);  // ends the edit
    EXPECT_EQ(changed, std::vector<std::string>{"pw"});
    // The first entry comes from DeactivateInputField, the second from disabling the field while
    // it was active again. Being read-only blocks typing but not the end-edit event.
    EXPECT_EQ(ended, (std::vector<std::string>{"pw", "pw"}));
}

TEST_F(ControlsTest, DropdownValueStaysWithinItsOptionsAndShowsTheChoice) {
    auto o = engine::SceneObject::Create("lang");
    auto dd = o->AddComponent<ui::Dropdown>();
    dd->captionText = o->AddComponent<ui::Text>();
    std::vector<int> values;
    dd->onValueChanged.AddListener([&](int v) { values.push_back(v); });
    // With no options the value stays 0 and no event is raised; values at the end holds no entry
    // for this call.
    dd->SetValue(3);
    EXPECT_EQ(dd->Value(), 0) << "no options";
    dd->AddOptions(std::vector<std::string>{"en", "de", "fr"});
    EXPECT_EQ(dd->captionText->text, "en");
    // Clamped to the last index: 7 with three options becomes 2.
    dd->SetValue(7);
    EXPECT_EQ(dd->Value(), 2);
    EXPECT_EQ(dd->captionText->text, "fr");
    dd->Select(1);  // list not open
    EXPECT_EQ(dd->Value(), 2);
    dd->Show();
    // With the list open, a selection sets the value and also closes the list.
    dd->Select(1);
    EXPECT_FALSE(dd->IsExpanded());
    EXPECT_EQ(dd->captionText->text, "de");
    dd->ClearOptions();
    EXPECT_EQ(dd->Value(), 0);
    EXPECT_EQ(dd->captionText->text, "");
    // Just the two real choices are reported. Adding options and clearing them update the caption,
    // and clearing resets the value, without an event.
    EXPECT_EQ(values, (std::vector<int>{2, 1}));
}

TEST_F(ControlsTest, ScrollRectDragsContentWithinTheViewport) {
    auto view = Widget("view", {100, 100}, {100, 100});  // 50..150
    auto scroll = view->AddComponent<ui::ScrollRect>();
    scroll->horizontal = false;
    auto content = engine::SceneObject::Create("content");
    content->SetParent(view);
    auto rect = content->AddComponent<ui::RectLayout>();
    rect->sizeDelta = {100, 300};
    // With the pivot on the top edge, the object's y position is the y of the content's top, so
    // the positions checked below can be read as that edge.
    rect->pivot = {0.5f, 1};
    content->GetTransform().SetPosition({100, 150, 0});  // top edges together: 150-300 = -150..150
    scroll->content = rect;
    // On x the widths are equal, so the axis does not scroll and reports 0. On y the minimum is
    // -150: (50 + 150) / (300 - 100) = 1.
    EXPECT_EQ(scroll->NormalizedPosition(), Vector2(0, 1));

    driver.Press(0, {100, 100});
    engine::Engine::RunFrame();
    driver.Move(0, {130, 180});  // past the drag threshold; x is locked
    engine::Engine::RunFrame();
    EXPECT_TRUE(scroll->Dragging());
    // The content moves by the full 80 units from the press point, 150 to 230, including the part
    // travelled before the drag was recognised.
    EXPECT_EQ(content->GetTransform().Position(), engine::Vector3(100, 230, 0));
    driver.Move(0, {130, 900});  // would pull the bottom edge inside
    engine::Engine::RunFrame();
    // The remaining 720 units are cut short: the content's minimum stops at the view's minimum of
    // 50, which puts its top at 50 + 300 = 350.
    EXPECT_EQ(content->GetTransform().Position(), engine::Vector3(100, 350, 0));
    EXPECT_EQ(scroll->NormalizedPosition(), Vector2(0, 0));
    driver.Release(0);
    engine::Engine::RunFrame();
    EXPECT_FALSE(scroll->Dragging());

    scroll->SetNormalizedPosition({0, 0.5f});
    // The minimum becomes 50 - 0.5 * 200 = -50, so the top edge is at 250.
    EXPECT_EQ(content->GetTransform().Position(), engine::Vector3(100, 250, 0));
}

// Smallest receiver for the label pass: a component that draws one label each time OnGUI is
// called.
class LabelDrawer : public engine::Component, public ui::GuiReceiver {
public:
    std::string text = "score";
    void OnGUI() override { ui::Gui::Label({10, 10, 100, 20}, text); }
};

TEST_F(ControlsTest, LabelPassRecordsWhatEnabledReceiversDraw) {
    // The name may already be registered when the test is repeated in one process.
    if (!engine::TypeRegistry::Find("LabelDrawer"))
        engine::TypeRegistry::Register<LabelDrawer>("LabelDrawer");
    auto drawer = engine::SceneObject::Create("hud")->AddComponent<LabelDrawer>();
    // Called outside OnGUI, so it must not be recorded: the next check expects a single draw.
    ui::Gui::Label({0, 0, 1, 1}, "outside the pass");
    engine::Engine::RunFrame();
    ASSERT_EQ(ui::Gui::Draws().size(), 1u);
    EXPECT_EQ(ui::Gui::Draws()[0].text, "score");
    EXPECT_EQ(ui::Gui::Draws()[0].position, engine::Rect(10, 10, 100, 20));
    drawer->SetEnabled(false);
    engine::Engine::RunFrame();
    // Each pass replaces the draws of the one before, so the old "score" label must not linger.
    EXPECT_TRUE(ui::Gui::Draws().empty());
}

}  // namespace

// Pointer events through the event system: top-most target, event order, clicks, drags,
// enter/exit and pointer-over-UI.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "input/testing/input_driver.h"
#include "ui/event_system.h"
#include "ui/graphic.h"
#include "ui/rect_layout.h"

namespace {

using engine::Vector2;

// Checks which objects receive pointer events and in what order. Recorder components append
// "<object name> <event>" to the log this pointer refers to, and the fixture points it at its own
// log for the length of a test. The pointer is global because AddComponent<Recorder>() offers no
// way to hand the log over. Tests build canvases and widgets, feed the driver, run frames and
// compare the complete log, so an extra or misplaced event fails as well as an absent one.
std::vector<std::string>* g_log = nullptr;

// Implements all the handler interfaces the tests look at, so an object carrying it can be the
// receiver for each kind of event.
class Recorder : public engine::Component,
                 public ui::IPointerDownHandler,
                 public ui::IPointerUpHandler,
                 public ui::IPointerClickHandler,
                 public ui::IPointerEnterHandler,
                 public ui::IPointerExitHandler,
                 public ui::IBeginDragHandler,
                 public ui::IDragHandler,
                 public ui::IEndDragHandler {
public:
    // Needs a live fixture, since g_log is null outside one.
    void Say(const char* what) { g_log->push_back(Name() + " " + what); }
    void OnPointerDown(ui::PointerEventData&) override { Say("down"); }
    void OnPointerUp(ui::PointerEventData&) override { Say("up"); }
    void OnPointerClick(ui::PointerEventData&) override { Say("click"); }
    void OnPointerEnter(ui::PointerEventData&) override { Say("enter"); }
    void OnPointerExit(ui::PointerEventData&) override { Say("exit"); }
    void OnBeginDrag(ui::PointerEventData&) override { Say("begin drag"); }
    void OnDrag(ui::PointerEventData&) override { Say("drag"); }
    void OnEndDrag(ui::PointerEventData&) override { Say("end drag"); }
};

class EventSystemTest : public ::testing::Test {
protected:
    // The constructor body runs after the members are initialised, so log already exists when its
    // address is taken.
    EventSystemTest() { g_log = &log; }
    ~EventSystemTest() override { g_log = nullptr; }
    engine::testing::EngineFixture fixture;
    bool registered = (ui::RegisterTypes(), true);
    input::testing::InputDriver driver;
    std::vector<std::string> log;
    engine::ObjectHandle system = [] {
        auto o = engine::SceneObject::Create("EventSystem");
        o->AddComponent<ui::EventSystem>();
        return o;
    }();

    engine::ObjectHandle Canvas(int sorting) {
        auto o = engine::SceneObject::Create("canvas");
        o->AddComponent<ui::Canvas>()->sortingOrder = sorting;
        o->AddComponent<ui::GraphicRaycaster>();
        return o;
    }
    // The parent may be a canvas or another widget, and centre is a world position in both cases.
    // With recorder false the image can still be hit but handles nothing itself.
    engine::ObjectHandle Widget(engine::ObjectHandle parent, const char* name, Vector2 centre,
                                Vector2 size, bool recorder = true) {
        auto o = engine::SceneObject::Create(name);
        o->SetParent(parent);
        o->GetTransform().SetPosition({centre.x, centre.y, 0});
        o->AddComponent<ui::RectLayout>()->sizeDelta = size;
        o->AddComponent<ui::Image>();
        if (recorder) o->AddComponent<Recorder>();
        return o;
    }
    void Frame() { engine::Engine::RunFrame(); }
};

TEST_F(EventSystemTest, PointerReachesTheTopMostTargetOnly) {
    auto low = Canvas(0);
    auto high = Canvas(5);
    Widget(low, "below", {100, 100}, {200, 200});
    auto panel = Widget(low, "panel", {100, 100}, {50, 50});  // later sibling: on top in its canvas
    // Covers 250..350 on both axes, away from the tap: a higher canvas takes the pointer only
    // where it has something under it.
    Widget(high, "overlay", {300, 300}, {100, 100});
    driver.Tap(0, {100, 100});
    Frame();
    Frame();
    // "below" also covers the tapped point, yet nothing is sent to it.
    EXPECT_EQ(log,
              (std::vector<std::string>{"panel enter", "panel down", "panel up", "panel click"}));
    log.clear();
    auto cover = Widget(high, "cover", {100, 100}, {20, 20});  // higher canvas wins
    driver.Tap(0, {100, 100});
    Frame();
    Frame();
    // The hover from the first tap is still on the panel, so its exit comes before the cover's
    // enter.
    EXPECT_EQ(log, (std::vector<std::string>{"panel exit", "cover enter", "cover down", "cover up",
                                             "cover click"}));
    auto hits = ui::EventSystem::Current()->RaycastAll({100, 100});
    // All graphics under the point are returned, top-most first: cover, panel, then below. The
    // overlay is not under it.
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0], cover);
    EXPECT_EQ(hits[1], panel);
}

TEST_F(EventSystemTest, EventsBubbleToTheNearestParentWithAReceiver) {
    auto canvas = Canvas(0);
    auto button = Widget(canvas, "button", {50, 50}, {100, 40});
    // Lies over the middle of the button and has no recorder, so the tap hits the label and the
    // events have to climb to its parent.
    Widget(button, "label", {50, 50}, {80, 20}, false);
    driver.Tap(0, {50, 50});
    Frame();
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"button enter", "button down", "button up",
                                             "button click"}));
}

TEST_F(EventSystemTest, DragOrderAndNoClickAfterADrag) {
    auto canvas = Canvas(0);
    Widget(canvas, "ball", {100, 100}, {100, 100});
    driver.Press(0, {100, 100});
    Frame();
    driver.Move(0, {104, 100});  // below the threshold
    Frame();
    // Now 30 units from the press point: the drag begins, and its first drag event arrives in the
    // same frame.
    driver.Move(0, {130, 100});
    Frame();
    driver.Move(0, {140, 110});
    Frame();
    driver.Release(0);
    Frame();
    // The 4-unit move left no entry. On release the up event precedes the end of the drag, and no
    // click follows.
    EXPECT_EQ(log,
              (std::vector<std::string>{"ball enter", "ball down", "ball begin drag", "ball drag",
                                        "ball drag", "ball up", "ball end drag"}));
}

TEST_F(EventSystemTest, ReleaseOutsideGivesUpWithoutClickAndPointerOverUi) {
    auto canvas = Canvas(0);
    Widget(canvas, "a", {50, 50}, {40, 40});
    auto es = ui::EventSystem::Current();
    driver.MouseMove({500, 500});
    Frame();
    EXPECT_FALSE(es->IsPointerOverGameObject());
    driver.MouseMove({50, 50});
    driver.MouseDown(0);
    Frame();
    EXPECT_TRUE(es->IsPointerOverGameObject());
    // Recorder handles drags, so with a normal threshold the long move below would add drag
    // entries to the log.
    es->pixelDragThreshold = 10000;  // no drag
    driver.MouseMove({500, 500});
    Frame();
    driver.MouseUp(0);
    Frame();
    // The up event goes to the object that was pressed although the pointer has left it; the click
    // is withheld because the release happened elsewhere.
    EXPECT_EQ(log, (std::vector<std::string>{"a enter", "a down", "a exit", "a up"}));
}

}  // namespace

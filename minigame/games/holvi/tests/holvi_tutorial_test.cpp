// Tutorial: gestures made from real pointer input through the event system, the step sequence with
// its fall-backs, the placement of arrow and popup, the spotlight easing and the tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "engine/time.h"
#include "engine/transform.h"
#include "holvi/tutorial.h"
#include "holvi/tutorial_mgr.h"
#include "holvi/tutorial_modules.h"
#include "holvi/tutorial_so.h"
#include "holvi/tutorial_step.h"
#include "input/testing/input_driver.h"
#include "render/camera.h"
#include "render/material.h"
#include "ui/event_system.h"
#include "ui/graphic.h"
#include "ui/rect_layout.h"

namespace {

namespace TamskG = CasualGame::Holvi::TamskG;
using namespace CasualGame::Holvi::Tutorial;
using engine::Vector2;
using engine::Vector3;

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;
const Vector2 kCentre{kWidth / 2.0f, kHeight / 2.0f};
// Lies 440 px left of the centre, far beyond the default tolerance of 0.05 * 1080 = 54 px, so it
// counts as a miss.
const Vector2 kFar{100, 1700};

// Sets no target; the gesture tests rely on such a step having its point at the screen centre. The
// modules default to none, so a step shows nothing unless asked.
TutorialStep MakeStep(TutorialActonTpe type, ETutorialModule module = ETutorialModule::None) {
    TutorialStep step;
    step.actionType = type;
    step.module = module;
    return step;
}

// Builds a small but complete scene: root, camera, event system, manager with its three modules,
// and an asset that SetSteps fills. Tests feed pointer input through the driver and read back the
// hooks' events, the step index and the manager's state.
class HolviTutorial : public ::testing::Test {
protected:
    HolviTutorial() {
        engine::Application::SetScreenSize(kWidth, kHeight);
        game = engine::SceneObject::Create("Root")->AddComponent<TamskG::TamskGame>().Get();
        game->SetAsInstance();
        // Gestures count only while the game runs.
        game->running = true;

        auto camObject = engine::SceneObject::Create("Main Camera");
        camObject->GetTransform().SetPosition({0, 0, -10});
        cam = camObject->AddComponent<render::Camera>();
        game->mainCam(cam.Get());
        engine::SceneObject::Create("EventSystem")->AddComponent<ui::EventSystem>();

        // The manager is a full-screen UI element on an overlay canvas; the modules sit below it.
        mgrObject = engine::SceneObject::Create("TutorialMgr");
        // The manager stays inactive until its modules, tutorial and callback are set, so it wakes
        // with everything in place.
        mgrObject->SetActive(false);
        mgrObject->AddComponent<ui::Canvas>();
        mgrObject->AddComponent<ui::GraphicRaycaster>();
        // A rectangle of the full screen size placed at the screen centre covers every pixel, so a
        // press anywhere reaches the manager, including those far from the step's point.
        mgrObject->AddComponent<ui::RectLayout>()->sizeDelta = {kWidth, kHeight};
        mgrObject->GetTransform().SetPosition({kCentre.x, kCentre.y, 0});
        mgrObject->AddComponent<ui::Image>();

        arrow = Child("Arrow")->AddComponent<TutorialModule_Arrow>();
        auto popupObject = Child("Popup");
        auto textObject = engine::SceneObject::Create("Text");
        // Nothing hands the text to the popup, yet the popup is expected to fill it, so it has to
        // sit below the popup object.
        textObject->SetParent(popupObject);
        text = textObject->AddComponent<ui::Text>();
        popup = popupObject->AddComponent<TutorialModule_Popup>();

        spotMaterial = std::make_shared<render::Material>(nullptr, "spotlight");
        // These two values are the spotlight's starting size and power in the easing test; the
        // other properties are left unset and start from 0 there.
        spotMaterial->SetFloat("_Size", 1);
        spotMaterial->SetFloat("_Power", 0.5f);
        auto lightObject = Child("Highlighter");
        // Inactive until image and material are assigned, because the module takes its own copy of
        // the material when it starts.
        lightObject->SetActive(false);
        highlighter = lightObject->AddComponent<TutorialModule_Highlighter>();
        highlighter->img = lightObject->AddComponent<ui::Image>();
        highlighter->imgMaterial = spotMaterial;
        lightObject->SetActive(true);

        tutorial = engine::SceneObject::Create("Steps")->AddComponent<Tutorial>();
        tutorial->tutorialSo = std::make_shared<TutorialSo>();
        mgr = mgrObject->AddComponent<TutorialMgr>();
        mgr->curTutorial = tutorial;
        // Counts the calls, so a tutorial that finishes twice would be noticed.
        mgr->onTutorialFinished = [this] { ++finished; };
        mgrObject->SetActive(true);
        // One frame lets the new components start before a test drives them.
        engine::Engine::RunFrame();
    }
    ~HolviTutorial() override { engine::Application::SetScreenSize(kWidth, kHeight); }

    engine::ObjectHandle Child(const std::string& name) {
        auto object = engine::SceneObject::Create(name);
        object->SetParent(mgrObject);
        return object;
    }

    // Steps whose hooks write "<index>:done" / "<index>:fail" into events.
    void SetSteps(std::vector<TutorialStep> steps) {
        // Each hook keeps its own copy of the index as text, so the events show both which step
        // reacted and in what order.
        for (size_t i = 0; i < steps.size(); ++i) {
            const std::string tag = std::to_string(i);
            steps[i].onActionDone = [this, tag] { events.push_back(tag + ":done"); };
            steps[i].onActionFail = [this, tag] { events.push_back(tag + ":fail"); };
        }
        tutorial->tutorialSo->tutorialSteps = std::move(steps);
        // Counted from the stored list, because the parameter has been moved from. The total must
        // match the list, as OnValidate sizes the list by it.
        tutorial->tutorialSo->total =
            static_cast<int32_t>(tutorial->tutorialSo->tutorialSteps.size());
    }

    void RunFor(double seconds) {
        const double end = engine::Time::GameTime() + seconds;
        while (engine::Time::GameTime() < end - 1e-6) engine::Engine::RunFrame();
    }
    // The driver only queues the input; the frame that follows lets the event system deliver it.
    // Every press or release therefore costs 0.02 s, which counts in the gesture timings.
    void Press(Vector2 at) {
        input.Press(0, at);
        engine::Engine::RunFrame();
    }
    void Release() {
        input.Release(0);
        engine::Engine::RunFrame();
    }
    // Press, hold, release, then rest long enough that the next press is no double click.
    void Tap(Vector2 at, double hold = 0.1, double rest = 0.4) {
        Press(at);
        RunFor(hold);
        Release();
        RunFor(rest);
    }

    // Must stay first: the engine has to exist before the constructor body creates objects, and it
    // is torn down after the handles below.
    engine::testing::EngineFixture fixture{0.02};
    input::testing::InputDriver input;
    TamskG::TamskGame* game = nullptr;
    engine::Handle<render::Camera> cam;
    engine::ObjectHandle mgrObject;
    engine::Handle<TutorialModule_Arrow> arrow;
    engine::Handle<TutorialModule_Popup> popup;
    engine::Handle<TutorialModule_Highlighter> highlighter;
    engine::Handle<ui::Text> text;
    render::MaterialPtr spotMaterial;
    engine::Handle<Tutorial> tutorial;
    engine::Handle<TutorialMgr> mgr;
    std::vector<std::string> events;
    int finished = 0;
};

// Each gesture against a first step waiting for it at the screen centre (step 1, a click, only
// follows). Timings are game seconds at 0.02 s frames.
TEST_F(HolviTutorial, GesturesMadeFromPointerInput) {
    enum Op { kPress, kPressFar, kWait, kRelease };
    struct Action {
        Op op;
        double seconds = 0;
    };
    // One gesture script, with the hook events, step index and manager state expected right after
    // its last action, before the pointer is let go.
    struct Case {
        const char* name;
        TutorialActonTpe type;
        std::vector<Action> script;
        std::vector<std::string> events;
        int32_t index;
        const char* state;
    };
    using T = TutorialActonTpe;
    // Timings include the frames run by presses and releases. The double click has 0.18 + 0.02 +
    // 0.08 + 0.02 = 0.3 s between presses, the pair of clicks 0.18 + 0.02 + 0.18 + 0.02 = 0.4 s. A
    // long press needs 0.3 s to become a drag and 1.1 s more, 1.4 s in all, so waiting 1.5 s
    // passes it. A failed first step stays at index 0, having no step to fall back to.
    const std::vector<Case> cases = {
        {"click at the point",
         T::Click,
         {{kPress}, {kWait, 0.1}, {kRelease}},
         {"0:done"},
         1,
         "default"},
        {"click outside fails at press and at release",
         T::Click,
         {{kPressFar}, {kWait, 0.1}, {kRelease}},
         {"0:fail", "0:fail"},
         0,
         "default"},
        {"second press 0.3 s after the first is a double click",
         T::DoubleClick,
         {{kPress}, {kWait, 0.18}, {kRelease}, {kWait, 0.08}, {kPress}},
         {"0:fail", "0:done"},
         1,
         "default"},
        {"second press 0.4 s after the first is two clicks",
         T::DoubleClick,
         {{kPress}, {kWait, 0.18}, {kRelease}, {kWait, 0.18}, {kPress}, {kWait, 0.1}, {kRelease}},
         {"0:fail", "0:fail"},
         0,
         "default"},
        {"hold past 0.3 s begins a drag",
         T::DragBegin,
         {{kPress}, {kWait, 0.34}},
         {"0:done"},
         1,
         "holding1"},
        {"a click is no drag begin",
         T::DragBegin,
         {{kPress}, {kWait, 0.1}, {kRelease}},
         {"0:fail"},
         0,
         "default"},
        {"release after a hold ends the drag",
         T::DragEnd,
         {{kPress}, {kWait, 0.34}, {kRelease}},
         {"0:done"},
         1,
         "default"},
        {"a click is no drag end and stays on the first step",
         T::DragEnd,
         {{kPress}, {kWait, 0.1}, {kRelease}},
         {"0:fail"},
         0,
         "default"},
        {"held at the point past 1.1 s more begins a press",
         T::PressBegin,
         {{kPress}, {kWait, 1.5}},
         {"0:done"},
         1,
         "move"},
        {"held away from the point never begins a press",
         T::PressBegin,
         {{kPressFar}, {kWait, 1.8}, {kRelease}},
         {"0:fail"},
         0,
         "default"},
        {"release of a long press ends it",
         T::PressEnd,
         {{kPress}, {kWait, 1.5}, {kRelease}},
         {"0:done"},
         1,
         "default"},
        {"a Next step completes on any press", T::Next, {{kPressFar}}, {"0:done"}, 1, "down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second step gives a completed first one somewhere to go; with a single step the
        // tutorial would finish and switch the manager off.
        SetSteps({MakeStep(c.type), MakeStep(T::Click)});
        // Also rewinds to step 0, since the case before may have ended on step 1.
        mgr->BeginTutorial();
        events.clear();
        for (const Action& a : c.script) {
            switch (a.op) {
                case kPress:
                    Press(kCentre);
                    break;
                case kPressFar:
                    Press(kFar);
                    break;
                case kWait:
                    RunFor(a.seconds);
                    break;
                case kRelease:
                    Release();
                    break;
            }
        }
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(tutorial->currentStepIndex, c.index);
        EXPECT_EQ(mgr->curState(), c.state);
        // Back to rest before the next case.
        Release();
        // Longer than the double-click interval, so the next case's first press cannot pair up
        // with this one's last.
        RunFor(0.5);
        // Stops the whole test, since later cases mean nothing unless they start from rest.
        ASSERT_EQ(mgr->curState(), "default");
    }
}

TEST_F(HolviTutorial, GesturesAreIgnoredWhileTheGameIsNotRunning) {
    // A Next step is the strictest choice here, since any press at all would complete it.
    SetSteps({MakeStep(TutorialActonTpe::Next), MakeStep(TutorialActonTpe::Click)});
    mgr->BeginTutorial();
    game->running = false;
    Press(kCentre);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(tutorial->currentStepIndex, 0);
    // The state still follows the pointer; only the step is left untouched.
    EXPECT_EQ(mgr->curState(), "down");
}

// A press that completes a step does not fail the step it brings up when it ends, so a drag-end
// step can follow a click; drag-end and press-end steps that fail fall back one step.
TEST_F(HolviTutorial, SequenceOfStepsWithFallBacks) {
    using T = TutorialActonTpe;
    // Each step reacts to its own gesture, so the taps below differ mainly in how long they hold:
    // 0.1 s is a click, 0.4 s a drag, and 1.6 s passes the 1.4 s of a long press.
    SetSteps({MakeStep(T::Click), MakeStep(T::DragEnd), MakeStep(T::PressEnd),
              MakeStep(T::DoubleClick), MakeStep(T::Next)});
    engine::LogCapture log;
    mgr->BeginTutorial();
    EXPECT_TRUE(log.Contains("Tutorial inited: Tutorial "));
    EXPECT_EQ(tutorial->currentStepIndex, 0);

    // The press completes step 0 and brings up step 1; its release must not count as a failed drag
    // end.
    Tap(kCentre);
    EXPECT_EQ(tutorial->currentStepIndex, 1);
    // A plain click on the drag-end step fails it and falls back to the first step.
    Tap(kCentre);
    EXPECT_EQ(tutorial->currentStepIndex, 0);
    Tap(kCentre);
    ASSERT_EQ(tutorial->currentStepIndex, 1);
    // Held past 0.3 s, so the release ends a drag and completes step 1.
    Tap(kCentre, 0.4);
    EXPECT_EQ(tutorial->currentStepIndex, 2);
    // A drag that ends before the press begins is no press end: back to the drag-end step.
    Tap(kCentre, 0.4);
    EXPECT_EQ(tutorial->currentStepIndex, 1);
    // Completes the drag-end step a second time, to get back to the press-end step.
    Tap(kCentre, 0.4);
    Tap(kCentre, 1.6);
    EXPECT_EQ(tutorial->currentStepIndex, 3);
    // The short rest puts the next press 0.1 + 0.02 + 0.06 + 0.02 = 0.2 s after this one, inside
    // the double-click interval. The first click still fails the step, but a double-click step
    // does not fall back.
    Tap(kCentre, 0.1, 0.06);
    Press(kCentre);
    EXPECT_EQ(tutorial->currentStepIndex, 4);
    Release();
    RunFor(0.4);
    // Releasing the double click does not complete the Next step; that takes a new press.
    EXPECT_EQ(finished, 0);
    // Far from the centre on purpose: a Next step ignores where the press lands.
    Press(kFar);

    const std::vector<std::string> expected = {"0:done", "1:fail", "0:done", "1:done", "2:fail",
                                               "1:done", "2:done", "3:fail", "3:done", "4:done"};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(mgrObject->ActiveSelf());
    // ActiveSelf reads each module's own flag, so the modules must be switched off themselves, not
    // just hidden by their inactive parent.
    EXPECT_FALSE(arrow->Owner().ActiveSelf());
    EXPECT_FALSE(popup->Owner().ActiveSelf());
    EXPECT_FALSE(highlighter->Owner().ActiveSelf());
    // The index stays on the last step instead of running past the end.
    EXPECT_EQ(tutorial->currentStepIndex, 4);
    size_t finishedLines = 0;
    for (const auto& e : log.Entries())
        if (e.message == "Tutorial is finished") ++finishedLines;
    EXPECT_EQ(finishedLines, 1u);
    // The object is inactive: further input reaches nothing.
    Release();
    Tap(kCentre);
    EXPECT_EQ(finished, 1);
}

TEST_F(HolviTutorial, WithoutATutorialNothingStartsAndDefaultsHold) {
    mgr->curTutorial = {};
    mgr->BeginTutorial();
    // Without a tutorial there is no current step, so size and powers fall back to the fixed
    // defaults checked below.
    EXPECT_EQ(mgr->curStep(), nullptr);
    EXPECT_FLOAT_EQ(mgr->size(), 0.05f);
    EXPECT_FLOAT_EQ(mgr->power1(), 0.7f);
    EXPECT_FLOAT_EQ(mgr->power2(), 0.25f);
    EXPECT_TRUE(mgrObject->ActiveSelf());
    // Input with no step to judge must pass without effect and must not count as finishing.
    Tap(kCentre);
    EXPECT_EQ(finished, 0);
}

// The arrow and popup go beside the step's point: away from the screen centre, or away from the
// nearer top corner when the point is near the centre.
TEST_F(HolviTutorial, PresentingAStepPlacesArrowPopupAndSpotlight) {
    struct Case {
        Vector2 world;
        ETutorialModule module;
        float size;
    };
    const std::vector<Case> cases = {
        {{-3, -4}, ETutorialModule::All, 0.05f},       // lower left: towards the centre
        {{2, 3}, ETutorialModule::All, 0.1f},          // upper right: towards the centre
        {{-0.5f, 0.5f}, ETutorialModule::All, 0.05f},  // near the centre, left half
        {{0.8f, -0.3f}, ETutorialModule::All, 0.05f},  // near the centre, right half
        {{0, 0}, ETutorialModule::All, 0.05f},         // the centre: the first top corner
        {{1, 1}, ETutorialModule::Popup, 0.05f},       // popup only
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        auto target = engine::SceneObject::Create("target");
        // The target stands at z = 5, while the expected point below is projected from z = 0: the
        // manager is expected to drop the target's depth.
        target->GetTransform().SetPosition({c.world.x, c.world.y, 5});
        TutorialStep step = MakeStep(TutorialActonTpe::Click, c.module);
        step.target = target;
        step.size = c.size;
        step.textInfo = "Tap here";
        SetSteps({step});
        mgr->BeginTutorial();

        const Vector3 s = cam->WorldToScreenPoint({c.world.x, c.world.y, 0});
        // Positions are compared as fractions of the screen, (0, 0) at the lower left and (1, 1)
        // at the upper right.
        const Vector2 uv{s.x / kWidth, s.y / kHeight};
        EXPECT_NEAR(mgr->targetUvPos.x, uv.x, 1e-5);
        EXPECT_NEAR(mgr->targetUvPos.y, uv.y, 1e-5);

        // Works out the expected direction on its own: towards the centre, unless the point is
        // within 0.25 of it, where that direction is too short to rely on and at the exact centre
        // has no length to divide by.
        Vector2 d = Vector2{0.5f, 0.5f} - uv;
        if (d.Magnitude() < 0.25f) {
            const float toLeft = (uv - Vector2{0, 1}).Magnitude();
            const float toRight = (uv - Vector2{1, 1}).Magnitude();
            // On a tie the strict comparison picks the left corner. For the exact centre d becomes
            // (0.5, -0.5), down and to the right.
            d = uv - (toRight < toLeft ? Vector2{1, 1} : Vector2{0, 1});
        }
        d = d * (1 / d.Magnitude());
        // Projects the module back onto the screen and compares pixels. For the exact centre the
        // popup lies 0.05 + 0.15 = 0.2 along (0.707, -0.707), at (0.641, 0.359) or about (693,
        // 688) px.
        auto expectAt = [&](engine::SceneObject& o, float margin) {
            const Vector2 p = uv + d * (c.size + margin);
            const Vector3 onScreen = cam->WorldToScreenPoint(o.GetTransform().Position());
            EXPECT_NEAR(onScreen.x, p.x * kWidth, 0.05);
            EXPECT_NEAR(onScreen.y, p.y * kHeight, 0.05);
        };
        const bool all = c.module == ETutorialModule::All;
        EXPECT_EQ(arrow->Owner().ActiveSelf(), all);
        EXPECT_EQ(highlighter->Owner().ActiveSelf(), all);
        ASSERT_TRUE(popup->Owner().ActiveSelf());
        expectAt(popup->Owner(), 0.15f);
        // The popup puts the step's number, counted from one, before its text.
        EXPECT_EQ(text->text, "1.Tap here");
        if (all) {
            expectAt(arrow->Owner(), 0.05f);
            // The arrow's up axis points against d, back at the step's point, while its forward
            // axis stays on +z, so it only turns within the screen plane.
            const Vector3 up = arrow->GetTransform().Rotation() * Vector3{0, 1, 0};
            const Vector3 forward = arrow->GetTransform().Rotation() * Vector3{0, 0, 1};
            EXPECT_TRUE(engine::Approximately(up, {-d.x, -d.y, 0}, 1e-4f));
            EXPECT_TRUE(engine::Approximately(forward, {0, 0, 1}, 1e-4f));
            // The spotlight gets its targets at once; only the values it shows ease towards them
            // over the frames.
            EXPECT_FLOAT_EQ(highlighter->targetX, uv.x);
            EXPECT_FLOAT_EQ(highlighter->targetY, uv.y);
            EXPECT_FLOAT_EQ(highlighter->targetSize, c.size);
            EXPECT_FLOAT_EQ(highlighter->targetPower1, 0.7f);
            EXPECT_FLOAT_EQ(highlighter->targetPower2, 0.25f);
        }
        // Removed at once, so the next case starts without this target in the scene.
        engine::DestroyImmediate(target);
        mgrObject->SetActive(true);
    }
}

TEST_F(HolviTutorial, SpotlightEasesItsOwnMaterialCopy) {
    ASSERT_TRUE(highlighter->mat);
    // The module works on its own copy and puts that on the image, so easing never writes to the
    // shared material.
    EXPECT_NE(highlighter->mat, spotMaterial);
    EXPECT_EQ(highlighter->imgMaterial, highlighter->mat);
    EXPECT_FLOAT_EQ(highlighter->curSize, 1);
    // The targets start from the material's values, which is why the frame run during set-up has
    // moved nothing.
    EXPECT_FLOAT_EQ(highlighter->targetPower1, 0.5f);

    highlighter->SetTarget(0.2f, 0.4f, 0.1f, 0.9f, 0.3f);
    engine::Engine::RunFrame();
    // k = 0.02 s * 6 = 0.12 of the remaining difference per frame.
    EXPECT_NEAR(highlighter->curSize, 1 + 0.12f * (0.1f - 1), 1e-5);
    // Unset properties start from 0, so after one frame x is 0.12 * 0.2 = 0.024 and the second
    // power 0.12 * 0.3 = 0.036.
    EXPECT_NEAR(highlighter->mat->GetFloat("_TargetPositionX"), 0.12f * 0.2f, 1e-5);
    EXPECT_NEAR(highlighter->mat->GetFloat("_Power2"), 0.12f * 0.3f, 1e-5);
    // Here 0.02 * 1000 = 20; without the clamp the values would shoot far past their targets.
    highlighter->smoother = 1000;  // k clamps to 1: on target in one frame
    engine::Engine::RunFrame();
    EXPECT_FLOAT_EQ(highlighter->mat->GetFloat("_TargetPositionY"), 0.4f);
    EXPECT_FLOAT_EQ(highlighter->mat->GetFloat("_Power"), 0.9f);
    // The shared material still has its first size after all the easing.
    EXPECT_FLOAT_EQ(spotMaterial->GetFloat("_Size"), 1);
}

TEST_F(HolviTutorial, ToleranceIsPerAxisAndIncludesItsEdge) {
    struct Case {
        Vector2 screen;
        bool within;
    };
    // The screen centre, (540, 960) px. The edge cases sit exactly 54 px away in x and 96 px in y,
    // and one pixel more is already outside.
    const Vector2 uv{0.5f, 0.5f};
    // 0.05 of the width is 54 px, of the height 96 px: 60 px is outside along x, inside along y.
    for (Case c : {Case{{594, 960}, true}, Case{{595, 960}, false}, Case{{540, 1056}, true},
                   Case{{540, 1057}, false}, Case{{600, 960}, false}, Case{{540, 1020}, true}}) {
        EXPECT_EQ(TutorialMgr::CampareWucha(c.screen, uv, 0.05f), c.within)
            << c.screen.x << "," << c.screen.y;
    }
}

// Needs no engine fixture, because the asset is plain data.
TEST(HolviTutorialAsset, IndexerAndEditorSizing) {
    TutorialSo so;
    so.total = 3;
    // Grows or cuts the list to match the total. New entries come with all modules shown and a
    // size of 0.05.
    so.OnValidate();
    ASSERT_EQ(so.tutorialSteps.size(), 3u);
    EXPECT_EQ(so.tutorialSteps[2].module, ETutorialModule::All);
    EXPECT_FLOAT_EQ(so.tutorialSteps[2].size, 0.05f);
    so.tutorialSteps[0].textInfo = "kept";
    so.total = 1;
    // Shrinking drops entries from the end, so the first keeps its text.
    so.OnValidate();
    ASSERT_EQ(so.tutorialSteps.size(), 1u);
    EXPECT_EQ(so[0]->textInfo, "kept");
    // The indexer returns a pointer and gives null on either side of the list, so callers must
    // check it before use.
    EXPECT_EQ(so[1], nullptr);
    EXPECT_EQ(so[-1], nullptr);
}

}  // namespace

// TutorialMgr: turns pointer events into tutorial gestures with a small state machine and timers,
// checks them against the current step's point and tolerance, and moves through the steps while
// presenting each one with the arrow, spotlight and popup. Main thread only.
//
// Gesture machine (states and triggers are strings; a trigger the state does not permit is
// ignored; a trigger fired during a transition runs after it):
//   default -tClickDown-> down -tClickUp-> default
//   down -tHold1-> holding1 (held > 0.3 s) -tClickUp-> dragEnd -tNext-> default
//   holding1 -tHold2-> move (kept within tolerance > 1.1 s) -tClickUp-> moveEnd -tNext-> default
//   down -tClickDouble-> doubleDown (second press within 0.35 s) -tNext-> default
// Every arrival at default fails the current step, except for a step presented during the press
// that arrives there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/math.h"
#include "holvi/tutorial.h"
#include "holvi/tutorial_modules.h"
#include "holvi/tutorial_step.h"
#include "render/camera.h"
#include "tamskg/fsm.h"
#include "tamskg/tamskg.h"
#include "ui/event_system.h"

namespace CasualGame::Holvi::Tutorial {

class TutorialMgr : public TamskG::TamskMonoSingleton<TutorialMgr>,
                    public ui::IPointerClickHandler,
                    public ui::IPointerDownHandler,
                    public ui::IPointerUpHandler,
                    public ui::IBeginDragHandler,
                    public ui::IDragHandler,
                    public ui::IEndDragHandler {
public:
    static constexpr float kHoldTime = 0.3f;
    static constexpr float kDoubleClickTime = 0.35f;
    static constexpr float kPressTime = 1.1f;
    static constexpr float kDefaultSize = 0.05f;
    static constexpr float kDefaultPower1 = 0.7f;
    static constexpr float kDefaultPower2 = 0.25f;

    // Taken from the manager's object and its children when empty.
    engine::Handle<TutorialModule_Arrow> arrowModule;
    engine::Handle<TutorialModule_Highlighter> highlighterModule;
    engine::Handle<TutorialModule_Popup> popupModule;
    engine::Handle<Tutorial> curTutorial;
    engine::Vector2 targetUvPos;
    std::function<void()> onTutorialFinished;
    int32_t clickCount = 0;
    float clickTimer = 0;
    float timer = 0;
    float totalTimer = 0;
    float moveFromStartTimer = 0;
    bool isDown = false;  // not used
    engine::Handle<render::Camera> mainCam;
    // The last pointer-down event.
    std::optional<ui::PointerEventData> eventData;
    std::unique_ptr<TamskG::Fsm::NFsm<std::string, std::string>> fsm;

    TutorialStep* curStep() const { return curTutorial ? curTutorial->curStep() : nullptr; }
    float size() const;
    float power1() const;
    float power2() const;
    // The machine's state; empty without a machine.
    std::string curState() const;

    // Starts at the first step; nothing without curTutorial.
    void BeginTutorial();
    // The next step; past the last one the tutorial ends (modules hidden, the manager's object
    // deactivated, onTutorialFinished run) and the answer is false.
    bool Next();
    // The previous step, never before the first; whether the index moved.
    bool Pre();
    // Presents the current step.
    void Loaded();
    // Checks gesture t against the current step: completes it when t is Next or the pointer lies
    // within the tolerance, otherwise fails it. Nothing while the game is not running, without a
    // step, or when the step waits for another gesture.
    void CompareCore(TutorialActonTpe t);
    // Whether screenPos (pixels), normalised per axis by the screen size, lies within tolerance
    // of uv.
    static bool CampareWucha(engine::Vector2 screenPos, engine::Vector2 uv, float tolerance);
    // The pointer's current screen position (that of the last press when no event system runs).
    engine::Vector2 PointerPosition() const;

    void OnPointerClick(ui::PointerEventData&) override {}
    void OnPointerDown(ui::PointerEventData& e) override;
    void OnPointerUp(ui::PointerEventData& e) override;
    void OnBeginDrag(ui::PointerEventData&) override {}
    void OnDrag(ui::PointerEventData&) override {}
    void OnEndDrag(ui::PointerEventData&) override {}

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    using Transition = statemachine::Transition<std::string, std::string>;
    void BuildMachine();
    void OnTran(const Transition& t);
    bool Fire(const std::string& trigger);
    // Set when a step is presented while a press is under way; that press's return to default
    // then leaves the step alone.
    bool stepPresentedInPress_ = false;
};

}  // namespace CasualGame::Holvi::Tutorial

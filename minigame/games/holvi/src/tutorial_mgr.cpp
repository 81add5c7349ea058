// The tutorial manager: gesture machine, per-frame timers, gesture checks and step presentation.
#include "holvi/tutorial_mgr.h"

#include <cmath>
#include <cstdio>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/time.h"
#include "engine/transform.h"

namespace CasualGame::Holvi::Tutorial {

using engine::Vector2;

namespace {

const std::string kDefault = "default";
const std::string kDown = "down";
const std::string kHolding1 = "holding1";
const std::string kDoubleDown = "doubleDown";
const std::string kDragEnd = "dragEnd";
const std::string kMove = "move";
const std::string kMoveEnd = "moveEnd";

const std::string kClickDown = "tClickDown";
const std::string kClickUp = "tClickUp";
const std::string kHold1 = "tHold1";
const std::string kHold2 = "tHold2";
const std::string kClickDouble = "tClickDouble";
const std::string kNextTrigger = "tNext";

std::string ToText(Vector2 v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f)", v.x, v.y);
    return buf;
}

}  // namespace

float TutorialMgr::size() const {
    // Without a current step the default applies, so callers needn't test for one.
    const TutorialStep* step = curStep();
    return step ? step->size : kDefaultSize;
}

float TutorialMgr::power1() const {
    const TutorialStep* step = curStep();
    return step ? step->power1 : kDefaultPower1;
}

float TutorialMgr::power2() const {
    const TutorialStep* step = curStep();
    return step ? step->power2 : kDefaultPower2;
}

std::string TutorialMgr::curState() const {
    // Before the machine is built this is empty, which equals none of the state names.
    return fsm ? fsm->GetState() : std::string();
}

void TutorialMgr::Awake() {
    // Modules that are already assigned are kept; only gaps are filled from the children.
    if (!arrowModule) arrowModule = Owner().GetComponentInChildren<TutorialModule_Arrow>(true);
    if (!highlighterModule)
        highlighterModule = Owner().GetComponentInChildren<TutorialModule_Highlighter>(true);
    if (!popupModule) popupModule = Owner().GetComponentInChildren<TutorialModule_Popup>(true);
}

void TutorialMgr::Start() {
    BuildMachine();
}

void TutorialMgr::BuildMachine() {
    // Queued because OnTran fires follow-up triggers from inside the transition callback.
    fsm = std::make_unique<TamskG::Fsm::NFsm<std::string, std::string>>(
        kDefault, TamskG::Fsm::FiringMode::Queued);
    fsm->Configure(kDefault).Permit(kClickDown, kDown);
    // A press leaves "down" in one of three ways: release, hold or second click. A hold enters
    // "holding1", where release ends a drag and a longer hold on the target enters "move".
    fsm->Configure(kDown)
        .Permit(kClickUp, kDefault)
        .Permit(kHold1, kHolding1)
        .Permit(kClickDouble, kDoubleDown);
    // "doubleDown", "dragEnd" and "moveEnd" are passing states: OnTran fires tNext on entering
    // each, which brings the machine back to "default".
    fsm->Configure(kDoubleDown).Permit(kNextTrigger, kDefault);
    fsm->Configure(kHolding1).Permit(kClickUp, kDragEnd).Permit(kHold2, kMove);
    fsm->Configure(kDragEnd).Permit(kNextTrigger, kDefault);
    fsm->Configure(kMove).Permit(kClickUp, kMoveEnd);
    fsm->Configure(kMoveEnd).Permit(kNextTrigger, kDefault);
    fsm->OnTransitionCompleted([this](const Transition& t) { OnTran(t); });
}

bool TutorialMgr::Fire(const std::string& trigger) {
    return fsm && fsm->TryFire(trigger);
}

void TutorialMgr::OnTran(const Transition& t) {
    const std::string& to = t.destination;
    if (to == kDown) {
        timer = 0;
        clickTimer = kDoubleClickTime;
        // A count of 1 means that an earlier press is still within the double-click time, so this
        // one is checked as a double click and not as a click. The count is cleared so that a
        // third press starts afresh.
        if (clickCount == 1) {
            clickCount = 0;
            CompareCore(TutorialActonTpe::DoubleClick);
            Fire(kClickDouble);
        } else {
            clickCount = 1;
            CompareCore(TutorialActonTpe::Click);
            CompareCore(TutorialActonTpe::Next);
        }
    } else if (to == kHolding1) {
        // Restarts the time that Update measures towards the longer press.
        moveFromStartTimer = 0;
        CompareCore(TutorialActonTpe::DragBegin);
    } else if (to == kDragEnd) {
        CompareCore(TutorialActonTpe::DragEnd);
        Fire(kNextTrigger);
    } else if (to == kMove) {
        CompareCore(TutorialActonTpe::PressBegin);
    } else if (to == kMoveEnd) {
        CompareCore(TutorialActonTpe::PressEnd);
        Fire(kNextTrigger);
    } else if (to == kDoubleDown) {
        Fire(kNextTrigger);
    } else if (to == kDefault) {
        timer = 0;
        // The end of the press that presented the step is not a failure of it.
        const bool presentedNow = stepPresentedInPress_;
        // Cleared on each return to "default", so the exemption covers a single press.
        stepPresentedInPress_ = false;
        if (t.trigger != kClickDouble && !presentedNow)
            if (TutorialStep* step = curStep()) step->Fail();
    }
    engine::Log::Info(t.source + " -> " + to + "  t:" + t.trigger + " " +
                      ToText(PointerPosition()));
}

void TutorialMgr::Update() {
    const float dt = static_cast<float>(engine::Time::DeltaTime());
    // Turns a press longer than kHoldTime into a hold. Clearing clickCount keeps a long press from
    // serving as the first half of a double click.
    if (curState() == kDown) {
        timer += dt;
        if (timer > kHoldTime) {
            Fire(kHold1);
            timer = 0;
            clickCount = 0;
        }
    }
    // Runs down the double-click window; once it is used up, the next press counts as a first
    // click again.
    if (clickCount == 1) {
        if (clickTimer > 0) {
            clickTimer -= dt;
        } else {
            clickCount = 0;
            clickTimer = 0;
        }
    }
    // The state is read afresh, as the hold above may have just changed it. Leaving the target
    // only pauses this timer, so time on the target before and after adds up.
    if (curState() == kHolding1 && CampareWucha(PointerPosition(), targetUvPos, size())) {
        moveFromStartTimer += dt;
        if (moveFromStartTimer > kPressTime) {
            moveFromStartTimer = 0;
            Fire(kHold2);
        }
    }
    // Read once more after the possible changes above. Time adds up only while pressed, yet the
    // step's callback gets the total every frame, also between presses.
    const std::string state = curState();
    if (state == kDown || state == kHolding1 || state == kDoubleDown) totalTimer += dt;
    if (TutorialStep* step = curStep(); step && step->onActionIng) step->onActionIng(totalTimer);
}

void TutorialMgr::OnPointerDown(ui::PointerEventData& e) {
    // Stored before the trigger is fired, because the checks run by OnTran read the pointer
    // position through it.
    eventData = e;
    Fire(kClickDown);
    totalTimer = 0;
}

void TutorialMgr::OnPointerUp(ui::PointerEventData&) {
    Fire(kClickUp);
    totalTimer = 0;
}

Vector2 TutorialMgr::PointerPosition() const {
    // Until the first press the position is the zero vector, even if an event system exists. After
    // that the live pointer is preferred, so a drag is judged where it is now and not where it
    // began.
    if (!eventData) return {};
    if (const ui::EventSystem* events = ui::EventSystem::Current())
        return events->Pointer().position;
    return eventData->position;
}

// Compares in fractions of the screen: on 1000 by 500 pixels, the point (530, 270) lies 0.03 and
// 0.04 from the target (0.5, 0.5), a distance of 0.05, which a tolerance of 0.06 accepts. On a
// screen that isn't square the accepted area is therefore an ellipse in pixels.
bool TutorialMgr::CampareWucha(Vector2 screenPos, Vector2 uv, float tolerance) {
    // In double, so that a point at exactly the tolerance is not pushed out by rounding.
    const double x = double(screenPos.x) / engine::Application::ScreenWidth() - uv.x;
    const double y = double(screenPos.y) / engine::Application::ScreenHeight() - uv.y;
    return std::sqrt(x * x + y * y) <= double(tolerance);
}

void TutorialMgr::CompareCore(TutorialActonTpe t) {
    if (!TamskG::TamskGame::Running()) return;
    TutorialStep* step = curStep();
    // A gesture of another kind is ignored here and doesn't count as a failure.
    if (!step || step->actionType != t) return;
    // Next steps accept a press anywhere; other kinds must hit the target or they fail.
    if (t == TutorialActonTpe::Next || CampareWucha(PointerPosition(), targetUvPos, size()))
        step->Complete();
    else
        step->Fail();
}

void TutorialMgr::BeginTutorial() {
    if (!curTutorial) return;
    // Sets the index to -1, so Next presents the first step.
    curTutorial->Init();
    engine::Log::Info(
        "Tutorial inited: " + TamskGShared::detail::ShortName(curTutorial->TypeName()) + " ");
    if (!mainCam)
        if (auto* game = TamskG::TamskGame::Instance()) mainCam = game->mainCam();
    Next();
}

bool TutorialMgr::Next() {
    if (curTutorial) {
        const auto* steps = curTutorial->tutorialSteps();
        // A missing or empty step list gives -1, which sends the call straight to the finish.
        const int32_t last = steps ? static_cast<int32_t>(steps->size()) - 1 : -1;
        if (curTutorial->currentStepIndex + 1 <= last) {
            ++curTutorial->currentStepIndex;
            Loaded();
            return true;
        }
        // Keeps the index on the last step instead of past it: with three steps it stays at 2.
        curTutorial->currentStepIndex = last;
    }
    if (arrowModule) arrowModule->Hide();
    if (highlighterModule) highlighterModule->Hide();
    if (popupModule) popupModule->Hide();
    // The modules are hidden and the owner is switched off before the callback, which therefore
    // sees the tutorial closed.
    Owner().SetActive(false);
    if (onTutorialFinished) onTutorialFinished();
    engine::Log::Info("Tutorial is finished");
    return false;
}

bool TutorialMgr::Pre() {
    if (!curTutorial) return false;
    const int32_t before = curTutorial->currentStepIndex;
    // Stops at step 0: from 2 it presents 1, from 0 it returns false, and from -1 it presents step
    // 0.
    curTutorial->currentStepIndex = std::max(before - 1, 0);
    if (curTutorial->currentStepIndex == before) return false;
    Loaded();
    return true;
}

void TutorialMgr::Loaded() {
    TutorialStep* step = curStep();
    if (!step) return;
    // True when the step appears in the middle of a press; OnTran then doesn't count the release
    // of that press as a failure.
    stepPresentedInPress_ = fsm && fsm->GetState() != kDefault;
    // A live target overrides the step's stored position; its depth is dropped.
    if (auto* target = step->target.Get()) {
        const engine::Vector3 p = target->GetTransform().Position();
        step->position = {p.x, p.y};
    }
    if (auto* game = TamskG::TamskGame::Instance(); game && game->mainCam())
        mainCam = game->mainCam();
    if (mainCam) {
        const engine::Vector3 screen =
            mainCam->WorldToScreenPoint({step->position.x, step->position.y, 0});
        // Divided by the screen size to give the fractions that CampareWucha expects. Without a
        // camera the previous target position stays in force.
        targetUvPos = {screen.x / static_cast<float>(engine::Application::ScreenWidth()),
                       screen.y / static_cast<float>(engine::Application::ScreenHeight())};
    }
    // Each module is hidden explicitly when the step doesn't use it, or the display of the step
    // before would remain.
    if (arrowModule) {
        if (step->hasArrow()) {
            arrowModule->SetTarget(targetUvPos, step->size);
            arrowModule->Show();
        } else {
            arrowModule->Hide();
        }
    }
    if (highlighterModule) {
        if (step->hasHighlight()) {
            highlighterModule->Show();
            highlighterModule->SetTarget(targetUvPos.x, targetUvPos.y, step->size, step->power1,
                                         step->power2);
        } else {
            highlighterModule->Hide();
        }
    }
    if (popupModule) {
        if (step->hasPopup()) {
            popupModule->Show();
            // Numbering shown to the player starts at one: step 0 with the text "Tap" reads
            // "1.Tap".
            popupModule->ShowText(
                targetUvPos, step->size,
                std::to_string(curTutorial->currentStepIndex + 1) + "." + step->textInfo);
        } else {
            popupModule->Hide();
        }
    }
}

}  // namespace CasualGame::Holvi::Tutorial

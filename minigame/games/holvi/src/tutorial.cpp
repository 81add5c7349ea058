// The tutorial component's step lookups.
#include "holvi/tutorial.h"

#include "holvi/tutorial_mgr.h"

namespace CasualGame::Holvi::Tutorial {

void Tutorial::Init() {
    // One before the first step, so that the increment in TutorialMgr::Next lands on step 0.
    currentStepIndex = -1;
}

const ui::PointerEventData* Tutorial::evt() const {
    auto* mgr = TamskG::TamskGame::GetMgr<TutorialMgr>();
    // Points into the manager's stored event, so it must not be kept beyond that event's life;
    // null before the first press.
    return mgr && mgr->eventData ? &*mgr->eventData : nullptr;
}

std::vector<TutorialStep>* Tutorial::tutorialSteps() const {
    return tutorialSo ? &tutorialSo->tutorialSteps : nullptr;
}

TutorialStep* Tutorial::operator[](int32_t index) const {
    return tutorialSo ? (*tutorialSo)[index] : nullptr;
}

}  // namespace CasualGame::Holvi::Tutorial

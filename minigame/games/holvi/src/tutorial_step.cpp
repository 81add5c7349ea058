// A step's completion and failure, reported to the tutorial manager.
#include "holvi/tutorial_step.h"

#include "holvi/tutorial_mgr.h"

namespace CasualGame::Holvi::Tutorial {

void TutorialStep::Complete() {
    if (onActionDone) onActionDone();
    if (auto* mgr = TamskG::TamskGame::GetMgr<TutorialMgr>()) mgr->Next();
}

void TutorialStep::Fail() {
    if (onActionFail) onActionFail();
    if (actionType == TutorialActonTpe::PressEnd || actionType == TutorialActonTpe::DragEnd)
        if (auto* mgr = TamskG::TamskGame::GetMgr<TutorialMgr>()) mgr->Pre();
}

}  // namespace CasualGame::Holvi::Tutorial

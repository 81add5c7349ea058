// Tutorial: the component naming a tutorial asset and the index of the step being shown.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "holvi/tutorial_so.h"
#include "tamskg/tamskg.h"
#include "ui/event_system.h"

namespace CasualGame::Holvi::Tutorial {

class Tutorial : public TamskG::TamskMono {
public:
    std::shared_ptr<TutorialSo> tutorialSo;
    int32_t currentStepIndex = 0;

    // Back before the first step.
    virtual void Init();

    // The manager's last pointer-down event, or nullptr.
    const ui::PointerEventData* evt() const;
    // The asset's steps, or nullptr without an asset.
    std::vector<TutorialStep>* tutorialSteps() const;
    // The step at index, or nullptr (no asset, or outside the list).
    TutorialStep* operator[](int32_t index) const;
    TutorialStep* curStep() const { return (*this)[currentStepIndex]; }
};

}  // namespace CasualGame::Holvi::Tutorial

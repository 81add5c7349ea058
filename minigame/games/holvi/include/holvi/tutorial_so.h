// TutorialSo: the editor asset holding a tutorial's steps.
#pragma once

#include <cstdint>
#include <vector>

#include "assets/asset.h"
#include "holvi/tutorial_step.h"

namespace CasualGame::Holvi::Tutorial {

class TutorialSo : public assets::DataAsset {
public:
    int32_t total = 1;
    std::vector<TutorialStep> tutorialSteps;

    // The step at index, or nullptr outside the list.
    TutorialStep* operator[](int32_t index);
    // Editor hook: outside play mode the list is cut to, or filled with default steps up to,
    // total entries (a negative total counts as 0).
    void OnValidate();
};

}  // namespace CasualGame::Holvi::Tutorial

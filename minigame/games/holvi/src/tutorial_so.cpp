// The tutorial asset's indexer and its editor-time list sizing.
#include "holvi/tutorial_so.h"

#include <algorithm>

#include "engine/application.h"

namespace CasualGame::Holvi::Tutorial {

TutorialStep* TutorialSo::operator[](int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= tutorialSteps.size()) return nullptr;
    return &tutorialSteps[static_cast<size_t>(index)];
}

void TutorialSo::OnValidate() {
    if (engine::Application::IsPlaying()) return;
    tutorialSteps.resize(static_cast<size_t>(std::max<int32_t>(total, 0)));
}

}  // namespace CasualGame::Holvi::Tutorial

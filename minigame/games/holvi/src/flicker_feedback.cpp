// Colour flicker on a renderer's own material.
#include "holvi/flicker_feedback.h"

#include <cmath>

#include "render/material.h"

namespace CasualGame::Holvi {

// Captures the resting colour that CustomUpdate and Restore write back, so it has to run before
// the first flicker changes the material.
void FlickerFeedback::Initialization(feedback::FeedbackPlayer&) {
    if (!BoundRenderer) return;
    if (auto material = BoundRenderer->GetMaterial())
        InitialColor = material->GetColor(PropertyName);
}

void FlickerFeedback::CustomUpdate(float t) {
    if (!BoundRenderer || FlickerPeriod <= 0) return;
    auto material = BoundRenderer->GetMaterial();
    if (!material) return;
    // The end of the run lands on the resting colour whatever the flicker phase.
    if (t >= 1) {
        material->SetColor(PropertyName, InitialColor);
        return;
    }
    const float elapsed = t * Duration;
    // The first half of each period is lit. With Duration 1 and FlickerPeriod 0.2, t = 0.25 leaves
    // a remainder of 0.05 and is lit; t = 0.35 leaves 0.15 and is not.
    const bool lit = std::fmod(elapsed, FlickerPeriod) < FlickerPeriod / 2;
    material->SetColor(PropertyName, lit ? FlickerColor : InitialColor);
}

void FlickerFeedback::Restore() {
    if (!BoundRenderer) return;
    if (auto material = BoundRenderer->GetMaterial())
        material->SetColor(PropertyName, InitialColor);
}

}  // namespace CasualGame::Holvi

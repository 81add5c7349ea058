// FlickerFeedback: a feedback that alternates a colour property of a renderer's material between
// the flicker colour and the colour it had when the player was initialised.
#pragma once

#include <string>

#include "engine/handle.h"
#include "engine/math.h"
#include "feedback/feedback_player.h"
#include "render/renderer.h"

namespace CasualGame::Holvi {

class FlickerFeedback : public feedback::Feedback {
public:
    engine::Handle<render::Renderer> BoundRenderer;
    std::string PropertyName = "_Color";
    float FlickerPeriod = 0.15f;
    engine::Color FlickerColor = engine::Color::White();
    // The property's colour at initialisation.
    engine::Color InitialColor = engine::Color::White();

protected:
    void Initialization(feedback::FeedbackPlayer&) override;
    void CustomUpdate(float t) override;
    void CustomStop() override { Restore(); }
    void CustomReset() override { Restore(); }

private:
    void Restore();
};

}  // namespace CasualGame::Holvi

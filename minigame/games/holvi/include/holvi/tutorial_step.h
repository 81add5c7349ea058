// One step of the tutorial: where it points, which modules it shows, the gesture it waits for, and
// the hooks run when it completes, fails or while a press lasts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/handle.h"
#include "engine/math.h"

namespace CasualGame::Holvi::Tutorial {

// Bit flags of the modules a step shows.
enum class ETutorialModule : int32_t { None = 0, Highlight = 1, Arrow = 2, Popup = 4, All = 7 };

// The gesture a step waits for.
enum class TutorialActonTpe : int32_t {
    Click = 0,
    DragBegin = 1,
    DragEnd = 2,
    DoubleClick = 3,
    PressBegin = 4,
    PressEnd = 5,
    Next = 6,
};

struct TutorialStep {
    ETutorialModule module = ETutorialModule::All;
    std::string textInfo;
    bool useCursorPoint = false;  // kept for the asset; not consulted
    TutorialActonTpe actionType = TutorialActonTpe::Click;
    // When set, its world x and y replace position each time the step is presented.
    engine::ObjectHandle target;
    engine::Vector2 position;  // world units
    // Tolerance radius and spotlight size, in normalised screen units.
    float size = 0.05f;
    float power1 = 0.7f;
    float power2 = 0.25f;
    std::function<void()> onActionDone;
    std::function<void()> onActionFail;
    std::function<void(float)> onActionIng;

    bool hasHighlight() const { return Has(ETutorialModule::Highlight); }
    bool hasArrow() const { return Has(ETutorialModule::Arrow); }
    bool hasPopup() const { return Has(ETutorialModule::Popup); }

    // Runs onActionDone, then the manager's Next().
    void Complete();
    // Runs onActionFail; a drag-end or press-end step then steps back with the manager's Pre().
    void Fail();

private:
    bool Has(ETutorialModule bit) const {
        return (static_cast<int32_t>(module) & static_cast<int32_t>(bit)) != 0;
    }
};

}  // namespace CasualGame::Holvi::Tutorial

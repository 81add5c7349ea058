// The ui module's state in one record, reset with each engine run.
#pragma once

#include <vector>

#include "engine/handle.h"
#include "ui/event_system.h"
#include "ui/gui.h"

namespace ui::detail {

struct UiState {
    engine::Handle<EventSystem> current;
    std::vector<GuiDraw> gui_draws;    // the last pass
    std::vector<GuiDraw> gui_pending;  // the pass running
    bool gui_running = false;
    int gui_hook = -1;
};

UiState& State();
// Registers the reset (once per process).
void EnsureReset();

}  // namespace ui::detail

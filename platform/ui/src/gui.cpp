// The immediate-mode label pass and the ui module state record.
#include "ui/gui.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/receivers.h"
#include "engine/scene.h"
#include "engine/scene_object.h"
#include "engine/time.h"
#include "ui_state.h"

namespace ui {
namespace detail {

// Holds the module's state in one record that an engine reset replaces, and runs the label pass
// over it. Enable hooks RunPass into the frame end; during the pass Label fills the pending list,
// and a swap then publishes it for Draws.
UiState& State() {
    static UiState s;
    return s;
}

namespace {
void Reset() {
    State() = UiState{};
}
}  // namespace

void EnsureReset() {
    // This flag is outside the state record, so a reset leaves it set and the callback is
    // registered once.
    static bool registered = false;
    if (registered) return;
    registered = true;
    engine::Engine::RegisterModuleReset(&Reset);
}

}  // namespace detail

namespace {

void RunPass(double) {
    auto& s = detail::State();
    s.gui_pending.clear();
    s.gui_running = true;
    for (auto& c : engine::FindComponents<engine::Component>()) {
        engine::Component* comp = c.Get();
        if (!comp || !comp->IsActiveAndEnabled()) continue;
        if (auto* r = engine::detail::ReceiverOf<GuiReceiver>(*comp)) {
            try {
                r->OnGUI();
            } catch (...) {
                engine::Log::CurrentException("OnGUI");
            }
        }
    }
    s.gui_running = false;
    // Swapping only at the end keeps the previous pass's labels readable while OnGUI runs.
    s.gui_draws.swap(s.gui_pending);
}

}  // namespace

void Gui::Enable() {
    // A receiver built before the engine is initialized hooks nothing.
    if (!engine::Engine::IsInitialized()) return;
    detail::EnsureReset();
    auto& s = detail::State();
    // A negative value means no hook is registered yet.
    if (s.gui_hook < 0)
        s.gui_hook = engine::Engine::AddHook(engine::FramePoint::FrameEnd, &RunPass);
}

void Gui::Label(engine::Rect position, std::string text) {
    Enable();
    auto& s = detail::State();
    // Outside the pass nothing is drawn (as outside OnGUI).
    if (!s.gui_running) return;
    s.gui_pending.push_back({position, std::move(text), engine::Time::FrameCount()});
}

const std::vector<GuiDraw>& Gui::Draws() {
    return detail::State().gui_draws;
}

}  // namespace ui

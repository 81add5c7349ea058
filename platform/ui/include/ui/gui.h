// Immediate-mode UI pass: once per frame, after LateUpdate and the end-of-frame work, every
// active and enabled component implementing GuiReceiver gets OnGUI; the labels it draws with
// Gui::Label are recorded for that frame and stay readable until the next pass.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/rect.h"

namespace ui {

struct GuiDraw {
    engine::Rect position;
    std::string text;
    int64_t frame = 0;
};

class Gui {
public:
    static void Label(engine::Rect position, std::string text);
    // What the last pass drew, in drawing order.
    static const std::vector<GuiDraw>& Draws();
    // Turns the pass on for this engine run.
    static void Enable();
};

// Creating one turns the pass on for the engine run.
class GuiReceiver {
public:
    GuiReceiver() { Gui::Enable(); }
    virtual ~GuiReceiver() = default;
    virtual void OnGUI() = 0;
};

}  // namespace ui

// Clipboard: the text the application copies and pastes. Headless, it is the engine's own
// buffer, emptied with every engine run. Main thread only.
#pragma once

#include <string>

namespace engine {

class Clipboard {
public:
    static std::string GetText();
    static void SetText(std::string text);
};

namespace detail {
void ResetClipboard();
}  // namespace detail

}  // namespace engine

// A text view of the loading screen for terminals: progress bar with its label, tip line,
// version line, network-error mark with its code, links, and the message box with its buttons.
#pragma once

#include <ostream>
#include <string>

namespace Morv {

class LoadingScreenTerminal {
public:
    struct Options {
        int width = 60;            // inner width of the frame
        bool clearScreen = false;  // ANSI clear before each redraw
    };

    LoadingScreenTerminal() = default;
    explicit LoadingScreenTerminal(Options options) : options_(options) {}

    // The live screen as text (a note when there is none or it is hidden).
    std::string Render() const;
    // Writes the view when it differs from the last one written; returns whether it did.
    bool Redraw(std::ostream& out);

private:
    Options options_;
    std::string last_;
};

}  // namespace Morv

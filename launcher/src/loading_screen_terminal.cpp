// Text rendering of the loading screen's widget state.
#include "launcher/loading_screen_terminal.h"

#include <algorithm>
#include <vector>

#include <engine/scene_object.h>

#include <text/utf.h>
#include "launcher/launch_loading.h"
#include "launcher/text_format.h"

namespace Morv {
namespace {

// Draws the current loading screen as a text frame. Render takes the screen from
// LaunchLoading::ins, asks Shown about each widget and hands the visible ones to a Frame, which
// pads and wraps the rows. A null or inactive widget leaves its row or button out. Redraw calls
// Render and writes the result only when it differs from the last one written, so it can be called
// repeatedly without repeating output.
bool Shown(const engine::ObjectHandle& object) {
    const engine::SceneObject* o = object.Get();
    return o != nullptr && o->ActiveInHierarchy();
}

template <class W>
bool Shown(const engine::Handle<W>& widget) {
    const W* w = widget.Get();
    return w != nullptr && w->IsActiveAndEnabled();
}

template <class W>
std::string TextOf(const engine::Handle<W>& widget) {
    const W* w = widget.Get();
    return w != nullptr ? w->text : std::string();
}

class Frame {
public:
    // The floor of 20 keeps the unsigned width_ - 2 in Line from wrapping round; a requested width
    // of 5 becomes 20.
    explicit Frame(int width) : width_(static_cast<std::size_t>(std::max(width, 20))) {}

    // A rule is padded to width_ + 1 and then closed, which gives width_ + 2 units like the rows
    // from Line. At width 20 both are 22 units long. A longer title is not cut.
    void Rule(const std::string& title = "") {
        std::string line = "+";
        if (!title.empty()) line += "- " + title + " ";
        while (text::Utf16Length(line) < width_ + 1) line += '-';
        lines_.push_back(line + "+");
    }
    // Cuts by UTF-16 units, not at word ends: at width 20, a text of 40 units becomes rows of 18,
    // 18 and 4. The loop tests at its end so that an empty text still produces one blank row.
    void Line(const std::string& text) {
        std::u16string units = text::Utf8ToUtf16(text);
        // Long texts wrap at the frame's width.
        do {
            std::u16string piece = units.substr(0, width_ - 2);
            units.erase(0, piece.size());
            std::string row = "| " + text::Utf16ToUtf8(piece);
            while (text::Utf16Length(row) < width_) row += ' ';
            lines_.push_back(row + " |");
        } while (!units.empty());
    }
    std::string Text() const {
        std::string out;
        for (const auto& l : lines_) out += l + "\n";
        return out;
    }
    std::size_t Width() const { return width_; }

private:
    std::size_t width_;
    std::vector<std::string> lines_;
};

}  // namespace

std::string LoadingScreenTerminal::Render() const {
    LaunchLoading* screen = LaunchLoading::ins.Get();
    if (screen == nullptr) return "(no loading screen)\n";
    if (!screen->Owner().ActiveInHierarchy()) return "(loading screen hidden)\n";

    Frame frame(options_.width);
    frame.Rule("loading");
    if (Shown(screen->m_Slider)) {
        const UI::Slider& slider = *screen->m_Slider;
        // At most 20 cells, fewer in a narrow frame: width 20 gives 6, and widths from 60 up give
        // 20.
        std::size_t cells = std::min<std::size_t>(20, frame.Width() / 3);
        // The floor of 1 avoids dividing by zero when the minimum and maximum are equal.
        float span = std::max(slider.maxValue - slider.minValue, 1.0f);
        // The fraction is cut off, not rounded. With a range of 0 to 1 and 20 cells, 0.5 fills 10
        // cells and 0.99 fills 19, so the bar is full only at the maximum.
        auto filled = static_cast<std::size_t>((slider.Value() - slider.minValue) / span *
                                               static_cast<float>(cells));
        // Keeps cells - filled below from going under zero, which would ask for a huge string.
        filled = std::min(filled, cells);
        std::string bar = "[" + std::string(filled, '#') + std::string(cells - filled, '.') + "]";
        frame.Line(bar + " " + TextOf(screen->m_Label));
    }
    if (Shown(screen->loadingTipsText)) frame.Line("Tip: " + TextOf(screen->loadingTipsText));
    if (Shown(screen->m_VersionText)) frame.Line(TextOf(screen->m_VersionText));
    if (Shown(screen->m_NetworkErrorMark)) {
        std::string code;
        // The child is looked up by name, so it must be called "Code". Without that child or its
        // text, the row appears with no code.
        if (auto* c = screen->m_NetworkErrorMark->FindChild("Code").Get())
            if (auto text = c->GetComponent<UI::Text>()) code = text->text;
        frame.Line("(!) network error" + (code.empty() ? std::string() : "  code " + code));
    }
    // Both links share one row, and no row is written when neither is shown.
    std::string links;
    if (Shown(screen->loadingURLBtn)) links += "[" + TextOf(screen->loadingURLText) + "] ";
    if (Shown(screen->termsURLBtn)) links += "[" + TextOf(screen->termsURLText) + "]";
    if (!links.empty()) frame.Line(links);
    if (Shown(screen->_oskirBtn) || Shown(screen->_oskirNewBtn)) frame.Line("[support]");

    const LaunchLoading::LogoMessage& box = screen->message;
    if (Shown(box._showMessageObj)) {
        frame.Rule("message");
        frame.Line(TextOf(box._messageTitle));
        frame.Line(TextOf(box._messageText));
        std::string buttons;
        if (Shown(box._cancelBtn)) buttons += "[ " + TextOf(box._cancelText) + " ]  ";
        if (Shown(box._confirmBtn)) buttons += "[ " + TextOf(box._confirmText) + " ]  ";
        if (Shown(box._closeBtn)) buttons += "[x]";
        // Written even when no button is shown, which leaves a blank row in the box.
        frame.Line(buttons);
    }
    frame.Rule();
    return frame.Text();
}

bool LoadingScreenTerminal::Redraw(std::ostream& out) {
    std::string view = Render();
    if (view == last_) return false;
    // The sequence moves the cursor home and erases the display, so the new frame replaces the old
    // one. Without it, frames follow one another in the output.
    if (options_.clearScreen) out << "\x1b[H\x1b[2J";
    out << view;
    out.flush();
    last_ = std::move(view);
    return true;
}

}  // namespace Morv

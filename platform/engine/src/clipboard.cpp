// The headless clipboard buffer.
#include "engine/clipboard.h"

namespace engine {
namespace {
// Keeps one text for the whole process, which SetText replaces, GetText hands out as a copy and
// ResetClipboard empties.
struct ClipboardModule {
    std::string text;
};
ClipboardModule& Module() {
    static ClipboardModule m;
    return m;
}
}  // namespace

std::string Clipboard::GetText() {
    return Module().text;
}

void Clipboard::SetText(std::string text) {
    Module().text = std::move(text);
}

void detail::ResetClipboard() {
    Module() = {};
}

}  // namespace engine

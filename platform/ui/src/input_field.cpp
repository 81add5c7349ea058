// Text input: content-type filtering, the UTF-8 character limit, focus and the shown text.
#include "ui/input_field.h"

#include <cctype>

namespace ui {
namespace {

// Length in bytes of the UTF-8 sequence starting with byte b (1 for a stray byte).
size_t SequenceLength(unsigned char b) {
    // 0xE2 gives 3. Continuation bytes and values from 0xF8 up give 1, so loops stepping by this
    // length always advance.
    if (b >= 0xF0 && b < 0xF8) return 4;
    if (b >= 0xE0) return b < 0xF0 ? 3 : 1;
    if (b >= 0xC0) return 2;
    return 1;
}

size_t CharacterCount(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); i += SequenceLength(static_cast<unsigned char>(s[i]))) ++n;
    return n;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsAlnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

// Appends typed characters to base that the content type accepts, up to the limit.
std::string InputField::Filter(std::string_view base, std::string_view typed) const {
    std::string out(base);
    // The base is not filtered again, but its characters count towards the limit.
    size_t count = CharacterCount(out);
    for (size_t i = 0; i < typed.size();) {
        size_t len = SequenceLength(static_cast<unsigned char>(typed[i]));
        if (i + len > typed.size()) break;  // a cut-off sequence at the end is dropped
        std::string_view ch = typed.substr(i, len);
        i += len;
        // With a limit of 5 and four characters in the base, typing "abc" adds only "a".
        if (characterLimit > 0 && count >= size_t(characterLimit)) break;
        char c = ch[0];
        bool ascii = len == 1;
        bool ok = true;
        switch (contentType) {
            case ContentType::IntegerNumber:
                // The test looks at the text built so far, so a minus is accepted only as its
                // first character: "-1-2" becomes "-12".
                ok = ascii && (IsDigit(c) || (c == '-' && out.empty()));
                break;
            case ContentType::DecimalNumber:
                // Only the first point is kept: "1.2.3" becomes "1.23".
                ok = ascii && (IsDigit(c) || (c == '-' && out.empty()) ||
                               (c == '.' && out.find('.') == std::string::npos));
                break;
            case ContentType::Pin:
                ok = ascii && IsDigit(c);
                break;
            case ContentType::Alphanumeric:
                ok = ascii && IsAlnum(c);
                break;
            case ContentType::EmailAddress:
                ok = ascii && (IsAlnum(c) || std::string_view("!#$%&'*+-/=?^_`{|}~.@").find(c) !=
                                                 std::string_view::npos);
                break;
            // Standard, Name and Password take everything except line breaks and NUL, multi-byte
            // characters included.
            default:
                ok = !(ascii && (c == '\n' || c == '\r' || c == '\0'));
                break;
        }
        // A refused character is skipped without using up the limit, and later ones are still
        // tried.
        if (!ok) continue;
        out.append(ch);
        ++count;
    }
    return out;
}

void InputField::Assign(std::string text, bool notify) {
    bool changed = text != text_;
    text_ = std::move(text);
    // The label is updated before the event, so listeners see text and display in agreement.
    Show();
    if (changed && notify) onValueChanged.Invoke(text_);
}

void InputField::SetText(std::string_view text) {
    // The empty base makes this a replacement, where InsertText extends the current text.
    Assign(Filter("", text), true);
}

void InputField::SetTextWithoutNotify(std::string_view text) {
    Assign(Filter("", text), false);
}

void InputField::ActivateInputField() {
    if (IsInteractable()) focused_ = true;
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    // Cleared before the event, so a listener that deactivates the field again does not raise
    // onEndEdit twice.
    focused_ = false;
    onEndEdit.Invoke(text_);
}

void InputField::InsertText(std::string_view typed) {
    // Focus can outlast a change of interactability, so it is checked again for each insertion.
    if (!focused_ || readOnly || !IsInteractable()) return;
    Assign(Filter(text_, typed), true);
}

void InputField::Show() {
    if (Text* t = textComponent.Get()) {
        bool hidden = contentType == ContentType::Password || contentType == ContentType::Pin;
        // Counting characters rather than bytes gives a two-byte letter one star.
        t->text = hidden ? std::string(CharacterCount(text_), '*') : text_;
    }
    if (Graphic* p = placeholder.Get()) p->SetEnabled(text_.empty());
}

}  // namespace ui

// InputField: an editable text as state. Typing (InsertText) reaches it only while it is focused,
// interactable and not read-only; characters its content type refuses are dropped and the
// character limit counts UTF-8 characters, so a cut never splits one. The text component shows
// the text ('*' per character for passwords and pins).
#pragma once

#include <string>
#include <string_view>

#include "engine/event.h"
#include "engine/handle.h"
#include "ui/controls.h"
#include "ui/graphic.h"

namespace ui {

enum class ContentType {
    Standard,
    IntegerNumber,
    DecimalNumber,
    Alphanumeric,
    Name,
    EmailAddress,
    Password,
    Pin
};

class InputField : public Selectable, public IPointerClickHandler {
public:
    engine::Handle<Text> textComponent;
    engine::Handle<Graphic> placeholder;  // enabled while the text is empty
    ContentType contentType = ContentType::Standard;
    int characterLimit = 0;  // 0: none
    bool readOnly = false;
    engine::Event<const std::string&> onValueChanged;
    engine::Event<const std::string&> onEndEdit;

    const std::string& GetText() const { return text_; }
    // Set from code: filtered and cut like typing; raises onValueChanged when it changes.
    void SetText(std::string_view text);
    void SetTextWithoutNotify(std::string_view text);
    bool IsFocused() const { return focused_; }
    void ActivateInputField();
    // Ends editing: raises onEndEdit with the text when it was focused.
    void DeactivateInputField();
    // Typed characters, appended at the end.
    void InsertText(std::string_view typed);
    void OnPointerClick(PointerEventData&) override {
        if (IsInteractable()) ActivateInputField();
    }

protected:
    void OnEnabled() override { Show(); }
    void OnDisabled() override { DeactivateInputField(); }

private:
    std::string Filter(std::string_view base, std::string_view typed) const;
    void Assign(std::string text, bool notify);
    void Show();
    std::string text_;
    bool focused_ = false;
};

}  // namespace ui

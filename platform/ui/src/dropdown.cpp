// Dropdown options, the chosen value and the caption.
#include "ui/dropdown.h"

#include <algorithm>

namespace ui {

// Keeps the chosen index valid for the option list and mirrors the chosen option into the caption.
// Changes to the value or the list go through RefreshShownValue, which clamps the index again and
// writes the caption. Picking runs from Show to Select, which hands the index to SetValue.
int Dropdown::Clamp(int v) const {
    if (options.empty()) return 0;
    return std::clamp(v, 0, int(options.size()) - 1);
}

void Dropdown::SetValue(int value) {
    int before = value_;
    SetValueWithoutNotify(value);
    if (value_ != before) onValueChanged.Invoke(value_);
}

void Dropdown::SetValueWithoutNotify(int value) {
    value_ = Clamp(value);
    RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (const auto& t : texts) options.push_back({t, nullptr});
    RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<render::SpritePtr>& images) {
    for (const auto& i : images) options.push_back({"", i});
    RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<OptionData>& more) {
    options.insert(options.end(), more.begin(), more.end());
    RefreshShownValue();
}

void Dropdown::ClearOptions() {
    options.clear();
    value_ = 0;
    RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
    // The list may have shrunk since the value was set: index 4 with three options becomes 2,
    // without raising an event.
    value_ = Clamp(value_);
    const OptionData* o = options.empty() ? nullptr : &options[size_t(value_)];
    if (Text* t = captionText.Get()) t->text = o ? o->text : std::string();
    if (Image* i = captionImage.Get()) {
        i->sprite = o ? o->image : nullptr;
        i->SetEnabled(i->sprite != nullptr);
    }
}

void Dropdown::Show() {
    if (IsInteractable() && !options.empty()) expanded_ = true;
}

void Dropdown::Select(int index) {
    if (!expanded_ || index < 0 || index >= int(options.size())) return;
    // Closed before SetValue so listeners already find it collapsed; picking the current option
    // closes it without an event.
    expanded_ = false;
    SetValue(index);
}

}  // namespace ui

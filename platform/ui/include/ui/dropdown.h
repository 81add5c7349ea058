// Dropdown: a list of options (text and image) with the chosen index. The caption text and image
// show the chosen option after RefreshShownValue and every value change; a click opens the list
// and choosing an option closes it.
#pragma once

#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/handle.h"
#include "render/sprite.h"
#include "ui/controls.h"
#include "ui/graphic.h"

namespace ui {

class Dropdown : public Selectable, public IPointerClickHandler {
public:
    struct OptionData {
        std::string text;
        render::SpritePtr image;
    };
    std::vector<OptionData> options;
    engine::Handle<Text> captionText;
    engine::Handle<Image> captionImage;
    engine::Event<int> onValueChanged;

    int Value() const { return value_; }
    // Kept within the options (0 without any); raises onValueChanged when it changes.
    void SetValue(int value);
    void SetValueWithoutNotify(int value);
    void AddOptions(const std::vector<std::string>& texts);
    void AddOptions(const std::vector<render::SpritePtr>& images);
    void AddOptions(const std::vector<OptionData>& more);
    // Removes every option; the value becomes 0 without notice.
    void ClearOptions();
    void RefreshShownValue();

    bool IsExpanded() const { return expanded_; }
    void Show();
    void Hide() { expanded_ = false; }
    // Chooses an option of the open list (as tapping it does) and closes the list.
    void Select(int index);
    void OnPointerClick(PointerEventData&) override {
        if (IsInteractable()) Show();
    }

private:
    int Clamp(int v) const;
    int value_ = 0;
    bool expanded_ = false;
};

}  // namespace ui

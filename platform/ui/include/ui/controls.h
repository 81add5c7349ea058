// UI controls as state: Button (click listeners), Toggle (on/off with a check graphic), Slider
// (a value kept within its range). A control that is not interactable or not active and enabled
// ignores clicks. Listeners run in the order added; an exception from one is logged.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/handle.h"
#include "ui/event_system.h"
#include "ui/graphic.h"

namespace ui {

class Selectable : public engine::Component {
public:
    bool interactable = true;
    bool IsInteractable() const { return interactable && IsActiveAndEnabled(); }
};

class Button : public Selectable, public IPointerClickHandler {
public:
    void AddListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
    void RemoveAllListeners() { listeners_.clear(); }
    std::size_t ListenerCount() const { return listeners_.size(); }
    // What a tap does: every listener, in the order added, when the button is usable.
    void Click();
    void OnPointerClick(PointerEventData&) override { Click(); }

private:
    std::vector<std::function<void()>> listeners_;
};

class Toggle : public Selectable, public IPointerClickHandler {
public:
    engine::Handle<Graphic> graphic;  // the check mark: enabled while on
    engine::Event<bool> onValueChanged;

    bool IsOn() const { return is_on_; }
    // Raises onValueChanged when the value changes.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);
    void OnPointerClick(PointerEventData&) override {
        if (IsInteractable()) SetIsOn(!is_on_);
    }

protected:
    void OnEnabled() override { ShowGraphic(); }

private:
    void ShowGraphic();
    bool is_on_ = true;
};

class Slider : public Selectable {
public:
    float minValue = 0;
    float maxValue = 100;
    bool wholeNumbers = false;
    engine::Event<float> onValueChanged;
    float Value() const { return value_; }
    // Kept within minValue and maxValue (rounded with wholeNumbers); raises onValueChanged when
    // the value changes.
    void SetValue(float value);
    void SetValueWithoutNotify(float value);
    float NormalizedValue() const;

private:
    float Clamp(float v) const;
    float value_ = 0;
};

}  // namespace ui

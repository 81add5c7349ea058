// Images, buttons, toggles and sliders.
#include "ui/controls.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/scene_object.h"
#include "ui/rect_layout.h"

namespace ui {

// Keeps control values in range before storing them and tells listeners about real changes. Toggle
// and Slider pair a plain setter with a WithoutNotify one: the plain setter stores through the
// other and raises onValueChanged only when the value changed. A button click runs its listeners
// only while the button is interactable.
void Image::SetFillAmount(float amount) {
    fill_amount_ = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f);
}

void Image::SetNativeSize() {
    const render::SpritePtr& s = ActiveSprite();
    auto rect = GetComponent<RectLayout>();
    if (!s || !rect) return;
    // A 64 pixel wide sprite at 50 pixels per unit gets width 128; without a positive density the
    // pixel size is used unscaled.
    float scale = s->pixelsPerUnit > 0 ? 100.0f / s->pixelsPerUnit : 1.0f;
    rect->sizeDelta = {s->rect.width * scale, s->rect.height * scale};
}

void Button::Click() {
    if (!IsInteractable()) return;
    auto listeners = listeners_;  // a listener may change the list
    for (auto& listener : listeners) {
        try {
            listener();
        } catch (const std::exception& e) {
            engine::Log::Exception(e);
        }
    }
}

void Toggle::SetIsOn(bool on) {
    if (on == is_on_) return;
    SetIsOnWithoutNotify(on);
    onValueChanged.Invoke(on);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
    is_on_ = on;
    ShowGraphic();
}

void Toggle::ShowGraphic() {
    if (Graphic* g = graphic.Get()) g->SetEnabled(is_on_);
}

float Slider::Clamp(float v) const {
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    // NaN would pass through std::clamp, so it becomes the lower bound first.
    if (std::isnan(v)) v = lo;
    v = std::clamp(v, lo, hi);
    return wholeNumbers ? std::round(v) : v;
}

void Slider::SetValue(float value) {
    float before = value_;
    SetValueWithoutNotify(value);
    if (value_ != before) onValueChanged.Invoke(value_);
}

void Slider::SetValueWithoutNotify(float value) {
    value_ = Clamp(value);
}

float Slider::NormalizedValue() const {
    if (maxValue == minValue) return 0;
    // Reversed bounds work too: 7.5 between 10 and 0 gives 0.25.
    return (value_ - minValue) / (maxValue - minValue);
}

}  // namespace ui

// Widget state components.
#include "launcher/ui.h"

#include <algorithm>

#include <engine/scene_object.h>
#include <engine/type_registry.h>

namespace Morv::UI {

// Keeps widget state: a slider holds its value between its limits, which std::clamp needs in order
// (minValue not above maxValue), and an active button calls its listeners in turn. Registration
// gives the engine a name for each type.
void Slider::SetValue(float value) {
    value_ = std::clamp(value, minValue, maxValue);
}

void Button::Click() {
    if (!IsActiveAndEnabled()) return;
    auto listeners = listeners_;  // a listener may change the list
    for (auto& listener : listeners) listener();
}

void RegisterTypes() {
    engine::TypeRegistry::Register<Text>("UI.Text").Field("text", &Text::text);
    engine::TypeRegistry::Register<Slider>("UI.Slider")
        .Field("minValue", &Slider::minValue)
        .Field("maxValue", &Slider::maxValue);
    engine::TypeRegistry::Register<RawImage>("UI.RawImage");
    engine::TypeRegistry::Register<Button>("UI.Button");
}

}  // namespace Morv::UI

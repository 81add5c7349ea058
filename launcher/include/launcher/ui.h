// Widget state of the launcher's screens: text, slider, raw image and button components, and a
// texture record. The engine has no drawing here; hosts, the terminal view and tests read this
// state and click buttons.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <assets/image.h>
#include <engine/component.h>

namespace Morv::UI {

class Text : public engine::Component {
public:
    std::string text;
};

class Slider : public engine::Component {
public:
    float minValue = 0;
    float maxValue = 100;
    float Value() const { return value_; }
    // Kept within minValue and maxValue.
    void SetValue(float value);

private:
    float value_ = 0;
};

enum class FilterMode { Point, Bilinear, Trilinear };
enum class WrapMode { Repeat, Clamp };

struct Texture {
    assets::Image image;
    bool mipChain = false;
    FilterMode filterMode = FilterMode::Bilinear;
    WrapMode wrapMode = WrapMode::Repeat;
    float mipMapBias = 0;
    bool uploaded = false;
};

class RawImage : public engine::Component {
public:
    std::shared_ptr<Texture> texture;
};

class Button : public engine::Component {
public:
    void AddListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
    void RemoveAllListeners() { listeners_.clear(); }
    std::size_t ListenerCount() const { return listeners_.size(); }
    // What a tap does: every listener, in the order added, when the button is usable.
    void Click();

private:
    std::vector<std::function<void()>> listeners_;
};

// Registers the widget types under "UI.Text", "UI.Slider", "UI.RawImage", "UI.Button".
void RegisterTypes();

}  // namespace Morv::UI

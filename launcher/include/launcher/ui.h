// The launcher's screens use the widgets of the ui module under their launcher names.
#pragma once

#include <render/texture.h>
#include <ui/controls.h>
#include <ui/graphic.h>
#include <ui/rect_layout.h>

namespace Morv::UI {

using ui::Button;
using ui::RawImage;
using ui::Slider;
using ui::Text;
using Texture = render::Texture2D;
using FilterMode = render::FilterMode;
using WrapMode = render::WrapMode;

// Registers the ui types (the widgets as "UI.Text", "UI.Slider", "UI.RawImage", "UI.Button").
inline void RegisterTypes() {
    ui::RegisterTypes();
}

}  // namespace Morv::UI

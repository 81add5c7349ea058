// Shortcuts that tween UI rectangles (anchored position, size) and widgets (graphic colour and
// alpha, image fill, slider value, text typed out). The target is the component; destroying it
// kills its tweens.
#pragma once

#include <string>

#include "engine/math.h"
#include "tween/tweens.h"
#include "ui/controls.h"
#include "ui/graphic.h"
#include "ui/rect_layout.h"

namespace tween {

TweenerPtr<engine::Vector2> DOAnchorPos(ui::RectLayout& rect, engine::Vector2 end, float duration);
TweenerPtr<float> DOAnchorPosX(ui::RectLayout& rect, float end, float duration);
TweenerPtr<float> DOAnchorPosY(ui::RectLayout& rect, float end, float duration);
TweenerPtr<engine::Vector2> DOSizeDelta(ui::RectLayout& rect, engine::Vector2 end, float duration);

TweenerPtr<engine::Color> DOColor(ui::Graphic& graphic, engine::Color end, float duration);
TweenerPtr<float> DOFade(ui::Graphic& graphic, float end, float duration);
TweenerPtr<float> DOFillAmount(ui::Image& image, float end, float duration);
TweenerPtr<float> DOValue(ui::Slider& slider, float end, float duration);
// Shows end one more character at a time (UTF-8 characters, never a split one); the text starts
// from empty.
TweenerPtr<float> DOText(ui::Text& text, std::string end, float duration);

}  // namespace tween

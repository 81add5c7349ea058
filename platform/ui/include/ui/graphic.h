// UI graphics as state: Graphic (colour, hit-testable flag), Image (a sprite, its kind and fill),
// RawImage (a texture and its uv rectangle) and Text (a label's text and style).
#pragma once

#include <memory>
#include <string>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/rect.h"
#include "render/sprite.h"
#include "render/texture.h"

namespace ui {

class Graphic : public engine::Component {
public:
    engine::Color color = engine::Color::White();
    bool raycastTarget = true;
};

enum class ImageType { Simple, Sliced, Tiled, Filled };
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

class Image : public Graphic {
public:
    render::SpritePtr sprite;
    render::SpritePtr overrideSprite;  // shown instead of sprite when set
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    bool preserveAspect = false;

    const render::SpritePtr& ActiveSprite() const {
        return overrideSprite ? overrideSprite : sprite;
    }
    float FillAmount() const { return fill_amount_; }
    void SetFillAmount(float amount);  // clamped to 0..1
    // Sizes the object's RectLayout to the sprite's pixel rectangle (at 100 pixels per unit);
    // nothing without a sprite or a RectLayout.
    void SetNativeSize();

private:
    float fill_amount_ = 1;
};

class RawImage : public Graphic {
public:
    render::Texture2DPtr texture;
    engine::Rect uvRect{0, 0, 1, 1};
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

class Text : public Graphic {
public:
    std::string text;
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    float lineSpacing = 1;
    bool supportRichText = true;
};

}  // namespace ui

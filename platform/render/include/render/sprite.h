// Sprite: a rectangle of a texture with its pivot and pixels-per-unit, as UI images and sprite
// renderers show it.
#pragma once

#include <memory>
#include <string>

#include "engine/asset_object.h"
#include "engine/math.h"
#include "engine/rect.h"
#include "render/texture.h"

namespace render {

class Sprite : public engine::AssetObject {
public:
    explicit Sprite(std::string name = {}) : AssetObject(std::move(name)) {}
    // A sprite over rect (pixels) of texture; pivot is normalised within the rectangle.
    static std::shared_ptr<Sprite> Create(Texture2DPtr texture, engine::Rect rect,
                                          engine::Vector2 pivot = {0.5f, 0.5f},
                                          float pixelsPerUnit = 100);

    Texture2DPtr texture;
    engine::Rect rect;
    engine::Vector2 pivot{0.5f, 0.5f};  // normalised
    float pixelsPerUnit = 100;
    engine::Vector4 border;  // left, bottom, right, top in pixels

    // Size in world units (rect size / pixelsPerUnit).
    engine::Vector2 Size() const;

protected:
    std::shared_ptr<engine::AssetObject> CloneAsset() const override;
};

using SpritePtr = std::shared_ptr<Sprite>;

}  // namespace render

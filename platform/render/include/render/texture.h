// Texture2D: an 8-bit RGBA pixel buffer asset with its sampling settings. Pixels are read and
// written through GetPixel/SetPixel; Apply marks the pixels as handed to the (absent) GPU.
#pragma once

#include <memory>
#include <string>

#include "assets/image.h"
#include "engine/asset_object.h"
#include "engine/math.h"

namespace render {

enum class FilterMode { Point, Bilinear, Trilinear };
enum class WrapMode { Repeat, Clamp };

class Texture2D : public engine::AssetObject {
public:
    Texture2D() = default;
    // A cleared image; sides outside 1..assets::kMaxImageSide throw std::invalid_argument.
    Texture2D(int width, int height, std::string name = {});

    assets::Image image;
    bool mipChain = false;
    FilterMode filterMode = FilterMode::Bilinear;
    WrapMode wrapMode = WrapMode::Repeat;
    float mipMapBias = 0;
    bool uploaded = false;  // set by Apply

    int Width() const { return image.width; }
    int Height() const { return image.height; }
    // Coordinates outside the image are clamped (Clamp) or wrapped (Repeat); an empty image reads
    // clear and ignores writes. Row 0 is the bottom row.
    engine::Color GetPixel(int x, int y) const;
    void SetPixel(int x, int y, engine::Color c);
    void Apply() { uploaded = true; }

protected:
    std::shared_ptr<engine::AssetObject> CloneAsset() const override;

private:
    bool Index(int& x, int& y) const;
};

using Texture2DPtr = std::shared_ptr<Texture2D>;

}  // namespace render

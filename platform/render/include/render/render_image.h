// RenderImage: an image as a pixel buffer, 8-bit RGBA or float RGBA (HDR), that cameras render
// into and blits read and write. Temporary images come from a pool: GetTemporary hands out a
// free one of the same size and format (or a new one), ReleaseTemporary gives it back.
// Temporaries still out at the end of a frame are reclaimed (a warning is logged once per
// engine run), so an effect that forgets to release cannot grow the pool without bound.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/asset_object.h"
#include "engine/math.h"

namespace render {

enum class ImageFormat { RGBA32, RGBAFloat };

class RenderImage : public engine::AssetObject {
public:
    // Throws std::invalid_argument for sizes outside 1..kMaxSide.
    RenderImage(int width, int height, ImageFormat format = ImageFormat::RGBA32);
    static constexpr int kMaxSide = 8192;

    int Width() const { return width_; }
    int Height() const { return height_; }
    ImageFormat Format() const { return format_; }
    bool IsTemporary() const { return temporary_; }

    // Pixels with origin at the bottom left; values in 0..1 for RGBA32 (stored as bytes).
    engine::Color GetPixel(int x, int y) const;    // clamped to the edges
    void SetPixel(int x, int y, engine::Color c);  // outside: ignored
    void Fill(engine::Color c);
    // The float pixels of an RGBAFloat image (empty for RGBA32): rows from the bottom, four
    // values per pixel. For passes that work on whole images.
    std::span<float> FloatPixels() { return floats_; }
    std::span<const float> FloatPixels() const { return floats_; }

    static std::shared_ptr<RenderImage> GetTemporary(int width, int height,
                                                     ImageFormat format = ImageFormat::RGBA32);
    // Releasing an image that is not an outstanding temporary does nothing.
    static void ReleaseTemporary(const std::shared_ptr<RenderImage>& image);
    // Temporaries handed out and not released.
    static int OutstandingTemporaries();
    // Pool entries, in use or free.
    static int PooledTemporaries();
    // Temporaries reclaimed at a frame end since the engine started.
    static int64_t ReclaimedTemporaries();

protected:
    std::shared_ptr<engine::AssetObject> CloneAsset() const override;

private:
    int width_, height_;
    ImageFormat format_;
    bool temporary_ = false;
    std::vector<uint8_t> bytes_;
    std::vector<float> floats_;
};

using RenderImagePtr = std::shared_ptr<RenderImage>;

}  // namespace render

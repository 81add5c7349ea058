// Pixel buffers and the temporary-image pool with its end-of-frame reclaim.
#include "render/render_image.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/engine.h"
#include "engine/log.h"
#include "render_state.h"

namespace render {
namespace detail {

// Keeps the module's single state record, stores pixels as four channels per pixel in bytes or
// floats, and lends out temporary images from a pool. A temporary is taken with GetTemporary and
// handed back with ReleaseTemporary, which marks it free for a later request of the same size and
// format. EnsureHooked ties the pool to the engine: what is still in use at the end of a frame
// leaves the pool, and a module reset empties it.
RenderState& State() {
    static RenderState state;
    return state;
}

// Room for one frame of effects: a full bloom (2 x 9 levels), occlusion (3) and a camera chain.
constexpr size_t kMaxFreeTemporaries = 32;

namespace {

// Property ids stay for the process (callers keep them in statics); the rest starts afresh.
void Reset() {
    auto& s = State();
    // Moved out before the assignment below wipes the record. That assignment also puts frame_hook
    // back to -1, so the next EnsureHooked registers again.
    auto ids = std::move(s.property_ids);
    auto names = std::move(s.property_names);
    s = RenderState{};
    s.property_ids = std::move(ids);
    s.property_names = std::move(names);
}

// Outstanding temporaries at the end of a frame are dropped from the pool; their holders keep
// the memory until they let go.
void ReclaimAtFrameEnd(double) {
    auto& s = State();
    int64_t leaked = 0;
    std::erase_if(s.pool, [&](const PooledImage& p) {
        // Free entries stay pooled for the next frame; only those still marked in use are dropped
        // and counted.
        if (!p.in_use) return false;
        ++leaked;
        return true;
    });
    if (leaked == 0) return;
    s.leaked_temporaries += leaked;
    // One warning until the next reset; later frames only add to the counter.
    if (!s.leak_logged) {
        s.leak_logged = true;
        engine::Log::Warning("temporary images not released by the end of the frame: " +
                             std::to_string(leaked) + " reclaimed");
    }
}

}  // namespace

void EnsureHooked() {
    auto& s = State();
    // Before the engine is initialised nothing is hooked and frame_hook stays negative, so a later
    // call tries again.
    if (s.frame_hook >= 0 || !engine::Engine::IsInitialized()) return;
    engine::Engine::RegisterModuleReset(&Reset);
    s.frame_hook = engine::Engine::AddHook(engine::FramePoint::FrameEnd, &ReclaimAtFrameEnd);
}

}  // namespace detail

RenderImage::RenderImage(int width, int height, ImageFormat format)
    : width_(width), height_(height), format_(format) {
    // Checked before the buffers are sized, so zero, negative or oversized sides throw without
    // allocating pixels.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        throw std::invalid_argument("image size out of range");
    size_t n = size_t(width) * height * 4;
    // Only the buffer that matches the format is filled; the other stays empty, so each access has
    // to branch on format_.
    if (format == ImageFormat::RGBA32)
        bytes_.assign(n, 0);
    else
        floats_.assign(n, 0.0f);
}

engine::Color RenderImage::GetPixel(int x, int y) const {
    // Reads outside the image return the nearest edge pixel, whereas SetPixel ignores writes
    // outside it.
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    // Rows lie one after another: at width 4, pixel (1, 2) starts at (2 * 4 + 1) * 4 = 36.
    size_t i = (size_t(y) * width_ + x) * 4;
    if (format_ == ImageFormat::RGBA32)
        return {bytes_[i] / 255.0f, bytes_[i + 1] / 255.0f, bytes_[i + 2] / 255.0f,
                bytes_[i + 3] / 255.0f};
    return {floats_[i], floats_[i + 1], floats_[i + 2], floats_[i + 3]};
}

void RenderImage::SetPixel(int x, int y, engine::Color c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    size_t i = (size_t(y) * width_ + x) * 4;
    if (format_ == ImageFormat::RGBA32) {
        // Values are clamped to 0..1 and rounded: 0.5 becomes 127.5, is stored as 128 and reads
        // back as about 0.502. The float format keeps values as given.
        auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
        bytes_[i] = byte(c.r), bytes_[i + 1] = byte(c.g), bytes_[i + 2] = byte(c.b),
        bytes_[i + 3] = byte(c.a);
    } else {
        floats_[i] = c.r, floats_[i + 1] = c.g, floats_[i + 2] = c.b, floats_[i + 3] = c.a;
    }
}

void RenderImage::Fill(engine::Color c) {
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) SetPixel(x, y, c);
}

// Size and format must match exactly. A reused image still holds the pixels of its last use, while
// a new one starts at zero, so callers should write before they read.
RenderImagePtr RenderImage::GetTemporary(int width, int height, ImageFormat format) {
    detail::EnsureHooked();
    auto& pool = detail::State().pool;
    for (auto& p : pool) {
        if (!p.in_use && p.image->width_ == width && p.image->height_ == height &&
            p.image->format_ == format) {
            p.in_use = true;
            return p.image;
        }
    }
    auto image = std::make_shared<RenderImage>(width, height, format);
    image->temporary_ = true;
    image->SetName("TempBuffer " + std::to_string(width) + "x" + std::to_string(height));
    pool.push_back({image, true});
    return image;
}

void RenderImage::ReleaseTemporary(const RenderImagePtr& image) {
    if (!image) return;
    auto& pool = detail::State().pool;
    // Releasing twice, or after the end-of-frame reclaim, finds no entry in use and changes no
    // mark.
    for (auto& p : pool)
        if (p.image == image && p.in_use) {
            p.in_use = false;
            break;
        }
    // Keep a bounded number of free images for reuse.
    size_t free = 0;
    for (auto& p : pool) free += !p.in_use;
    // A release frees at most one entry, so dropping the first free one restores the limit. The
    // loop must break there because erase invalidates the iterator.
    if (free > detail::kMaxFreeTemporaries)
        for (auto it = pool.begin(); it != pool.end(); ++it)
            if (!it->in_use) {
                pool.erase(it);
                break;
            }
}

int RenderImage::OutstandingTemporaries() {
    int n = 0;
    for (auto& p : detail::State().pool) n += p.in_use;
    return n;
}
int RenderImage::PooledTemporaries() {
    return int(detail::State().pool.size());
}
// Total since the last module reset, not just for the last frame.
int64_t RenderImage::ReclaimedTemporaries() {
    return detail::State().leaked_temporaries;
}

// Carries over size, format and pixels but not the temporary mark, and the clone does not join the
// pool.
std::shared_ptr<engine::AssetObject> RenderImage::CloneAsset() const {
    auto copy = std::make_shared<RenderImage>(width_, height_, format_);
    copy->bytes_ = bytes_;
    copy->floats_ = floats_;
    return copy;
}

}  // namespace render

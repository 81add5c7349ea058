// Encodes test images with stb_image_write.
#include "test_images.h"

#include <stb_image_write.h>

namespace assets::testing {
namespace {

// Builds a small gradient in memory and encodes it as PNG or JPEG through stb_image_write, whose
// output callback, Append, collects the bytes in a vector. Pixel values wrap at 256, so x = 26
// gives 4.
std::vector<std::uint8_t> Pixels(int width, int height, int channels) {
    std::vector<std::uint8_t> px;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            px.push_back(static_cast<std::uint8_t>(x * 10));
            px.push_back(static_cast<std::uint8_t>(y * 10));
            px.push_back(7);
            if (channels == 4) px.push_back(255);
        }
    }
    return px;
}

// stb may deliver the output in several pieces, so each call appends to the vector passed as
// context.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    auto* p = static_cast<std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

}  // namespace

std::vector<std::uint8_t> MakePng(int width, int height) {
    auto px = Pixels(width, height, 4);
    std::vector<std::uint8_t> out;
    stbi_write_png_to_func(Append, &out, width, height, 4, px.data(), width * 4);
    return out;
}

// JPEG is lossy, so decoded pixels only come close to the gradient.
std::vector<std::uint8_t> MakeJpeg(int width, int height) {
    auto px = Pixels(width, height, 3);
    std::vector<std::uint8_t> out;
    stbi_write_jpg_to_func(Append, &out, width, height, 3, px.data(), 90);
    return out;
}

}  // namespace assets::testing

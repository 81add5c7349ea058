// Decoding of texture payloads (PNG, JPEG) to 8-bit RGBA pixels.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace assets {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

inline constexpr int kMaxImageSide = 8192;

// Raises BundleError with the decoder's reason when the bytes are no supported image.
Image DecodeImage(std::span<const std::uint8_t> data);
// Width and height without decoding; false when the bytes are no supported image.
bool ProbeImage(std::span<const std::uint8_t> data, int& width, int& height);

}  // namespace assets

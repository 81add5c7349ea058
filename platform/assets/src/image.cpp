// Texture decoding through stb_image, limited to PNG and JPEG and to bounded sizes.
#include "assets/image.h"

#include <stb_image.h>

#include <cstring>
#include <limits>

#include "assets/bundle_format.h"

namespace assets {
namespace {

// Decodes texture bytes to RGBA pixels with stb_image, after checking the leading bytes, the data
// length and the image's sides. Decoding starts with the same probe that callers can use alone to
// learn the size, so an oversized image is refused before its pixels are decoded.
bool IsPngOrJpeg(std::span<const std::uint8_t> d) {
    static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (d.size() >= 8 && std::memcmp(d.data(), kPng, 8) == 0) return true;
    return d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF;
}

bool FitsDecoder(std::span<const std::uint8_t> d) {
    // stb_image takes the length as an int; a longer buffer would be cut down wrongly by the casts
    // below.
    return d.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max());
}

}  // namespace

bool ProbeImage(std::span<const std::uint8_t> data, int& width, int& height) {
    if (!IsPngOrJpeg(data) || !FitsDecoder(data)) return false;
    int channels = 0;
    if (!stbi_info_from_memory(data.data(), static_cast<int>(data.size()), &width, &height,
                               &channels)) {
        return false;
    }
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide;
}

Image DecodeImage(std::span<const std::uint8_t> data) {
    int w = 0, h = 0;
    if (!ProbeImage(data, w, h)) {
        throw BundleError("texture is not a PNG or JPEG image of at most " +
                          std::to_string(kMaxImageSide) + " pixels a side");
    }
    int channels = 0;
    // The final 4 asks for four channels whatever the source has; channels receives the source's
    // own count.
    stbi_uc* pixels =
        stbi_load_from_memory(data.data(), static_cast<int>(data.size()), &w, &h, &channels, 4);
    if (!pixels)
        throw BundleError(std::string("texture does not decode: ") + stbi_failure_reason());
    Image img;
    img.width = w;
    img.height = h;
    // The cast comes first so that the product is computed in size_t. A 3 by 2 image gives 3 * 2 *
    // 4 = 24 bytes.
    img.rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return img;
}

}  // namespace assets

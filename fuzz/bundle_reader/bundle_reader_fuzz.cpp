// Feeds arbitrary bytes to the bundle reader, then to the parsers of each asset's payload.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/bundle_reader.h"
#include "assets/description.h"
#include "assets/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        auto reader = assets::BundleReader::Parse(std::vector<std::uint8_t>(data, data + size));
        for (const auto& e : reader.Entries()) {
            auto payload = reader.Data(e);
            try {
                switch (e.kind) {
                    case assets::AssetKind::Scene:
                    case assets::AssetKind::Template:
                        assets::ParseDescription(payload, e.kind);
                        break;
                    case assets::AssetKind::Texture: {
                        int w = 0, h = 0;
                        // Decoding is bounded by the probe; keep fuzz runs to small images.
                        if (assets::ProbeImage(payload, w, h) && w * h <= 256 * 256) {
                            assets::DecodeImage(payload);
                        }
                        break;
                    }
                    default:
                        break;
                }
            } catch (const assets::BundleError&) {
            }
        }
    } catch (const assets::BundleError&) {
    }
    return 0;
}

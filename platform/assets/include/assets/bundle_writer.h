// Builds a bundle container from named assets; content is checked as it is added.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "assets/bundle_format.h"

namespace assets {

class BundleWriter {
public:
    // Raises BundleError for a bad or duplicate name, and for content that is not of the kind:
    // a texture that does not decode, a scene or template description that does not parse.
    void Add(std::string name, AssetKind kind, std::vector<std::uint8_t> data);

    std::size_t Count() const { return assets_.size(); }
    // The container's bytes, assets in the order they were added.
    std::vector<std::uint8_t> Finish() const;
    // Writes the container to a temporary file beside path, then renames it into place.
    void WriteFile(const std::filesystem::path& path) const;

private:
    struct Pending {
        std::string name;
        AssetKind kind;
        std::vector<std::uint8_t> data;
    };
    std::vector<Pending> assets_;
};

// Checks that content fits its kind (see BundleWriter::Add); raises BundleError when not.
void ValidateContent(std::string_view name, AssetKind kind, std::span<const std::uint8_t> data);

}  // namespace assets

// The bundle container: a header, an index of named assets and their data, all in one file.
//
// Layout (integers little-endian):
//
//   offset  size  field
//   0       4     magic "CBDL"
//   4       2     version, currently 1; readers refuse other versions
//   6       2     flags, 0; readers refuse any set bit
//   8       4     asset count
//   12      4     index size in bytes
//   16      -     index: one entry per asset, packed, filling the index exactly
//                   2  name length N, 1 to 1024
//                   N  name, UTF-8 (e.g. "Assets/Res/ui/logo.png")
//                   1  kind (AssetKind)
//                   1  reserved, 0
//                   8  offset of the data, from the start of the data area
//                   8  size of the data
//   16 + index size   data area, to the end of the file
//
// Names are unique within a bundle, compared without regard to ASCII case. Every entry's data
// lies inside the data area. Payloads by kind: text and raw bytes as they are; textures as PNG or
// JPEG files; scenes and object templates as JSON descriptions (see description.h); data assets
// and engine objects (materials, sprites, clips...) as JSON objects naming their type or kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace assets {

enum class AssetKind : std::uint8_t {
    Text = 1,      // text asset: text and bytes
    Bytes = 2,     // raw bytes
    Texture = 3,   // PNG or JPEG, decoded to RGBA when loaded
    Scene = 4,     // JSON description, loaded additively
    Template = 5,  // JSON description of one object tree, instantiated on demand
    Data = 6,      // JSON data asset of a registered data type (see asset.h)
    Object = 7,    // JSON engine object of a registered object kind (see object_asset.h)
};

inline constexpr char kBundleMagic[4] = {'C', 'B', 'D', 'L'};
inline constexpr std::uint16_t kBundleVersion = 1;
inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kMaxNameLength = 1024;
// Fixed part of one index entry; the name follows its length field.
inline constexpr std::size_t kEntryFixedSize = 2 + 1 + 1 + 8 + 8;

// File-name endings that mark scene and object-template assets.
inline constexpr std::string_view kSceneExtension = ".scene";
inline constexpr std::string_view kTemplateExtension = ".template";

// Lower-case name of a kind ("text", "bytes", "texture", "scene", "template", "data", "object"),
// or "?".
const char* KindName(AssetKind kind);
// The kind of a lower-case name; false when the name is none of them.
bool KindFromName(std::string_view name, AssetKind& kind);
bool IsKnownKind(std::uint8_t value);

// Base of the errors of this module.
class BundleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A bundle whose bytes break the layout above: truncated, bad magic, index outside the file...
class BundleFormatError : public BundleError {
public:
    using BundleError::BundleError;
};

// A scene or object-template description that is not valid.
class DescriptionError : public BundleError {
public:
    using BundleError::BundleError;
};

// ASCII case-insensitive equality of asset names.
bool SameName(std::string_view a, std::string_view b);

}  // namespace assets

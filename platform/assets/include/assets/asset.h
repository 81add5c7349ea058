// Assets loaded from bundles. They belong to whoever holds them and stay usable after their
// bundle is unloaded, unless the bundle is unloaded together with its loaded objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <engine/handle.h>

#include "assets/bundle_format.h"
#include "assets/description.h"
#include "assets/image.h"

namespace engine {
class Scene;
}

namespace assets {

class Asset {
public:
    virtual ~Asset() = default;
    const std::string& Name() const { return name_; }
    AssetKind Kind() const { return kind_; }
    // True once the bundle was unloaded with its loaded objects; the content is gone then.
    bool Released() const { return released_; }

protected:
    Asset(std::string name, AssetKind kind) : name_(std::move(name)), kind_(kind) {}
    // Drops the content; called by the bundle when it unloads with its loaded objects.
    virtual void Release() { released_ = true; }

private:
    friend class Bundle;
    std::string name_;
    AssetKind kind_;
    bool released_ = false;
};

class TextAsset : public Asset {
public:
    static constexpr AssetKind kKind = AssetKind::Text;
    TextAsset(std::string name, std::vector<std::uint8_t> bytes)
        : Asset(std::move(name), kKind), bytes_(std::move(bytes)) {}
    std::string_view Text() const {
        return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
    }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    void Release() override;
    std::vector<std::uint8_t> bytes_;
};

class BytesAsset : public Asset {
public:
    static constexpr AssetKind kKind = AssetKind::Bytes;
    BytesAsset(std::string name, std::vector<std::uint8_t> bytes)
        : Asset(std::move(name), kKind), bytes_(std::move(bytes)) {}
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    void Release() override;
    std::vector<std::uint8_t> bytes_;
};

class Texture : public Asset {
public:
    static constexpr AssetKind kKind = AssetKind::Texture;
    Texture(std::string name, Image image)
        : Asset(std::move(name), kKind), image_(std::move(image)) {}
    int Width() const { return image_.width; }
    int Height() const { return image_.height; }
    // RGBA, 4 bytes a pixel, rows top to bottom.
    const std::vector<std::uint8_t>& Pixels() const { return image_.rgba; }

private:
    void Release() override;
    Image image_;
};

// A scene description; loaded into the engine by name (see scene_loading.h).
class SceneAsset : public Asset {
public:
    static constexpr AssetKind kKind = AssetKind::Scene;
    SceneAsset(std::string name, Description description)
        : Asset(std::move(name), kKind), description_(std::move(description)) {}
    const Description& Contents() const { return description_; }
    // The scene's name: the asset's file name without its ".scene" ending.
    std::string SceneName() const;

private:
    Description description_;
};

// An object tree that can be instantiated any number of times.
class ObjectTemplate : public Asset {
public:
    static constexpr AssetKind kKind = AssetKind::Template;
    ObjectTemplate(std::string name, Description description)
        : Asset(std::move(name), kKind), description_(std::move(description)) {}
    const Description& Contents() const { return description_; }

    // New copy of the tree under parent (none: a root of scene, default the active scene), its
    // components created by registered type name with their fields set. Raises the engine's
    // TypeError/FieldError, or DescriptionError, before creating anything when the description
    // does not fit the registered types; BundleError once released.
    engine::ObjectHandle Instantiate(engine::ObjectHandle parent = {},
                                     engine::Scene* scene = nullptr) const;

private:
    Description description_;
};

// Name of a scene asset without folders and without its ".scene" ending.
std::string SceneNameOf(std::string_view asset_name);

}  // namespace assets

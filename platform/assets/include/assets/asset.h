// Assets loaded from bundles. They belong to whoever holds them and stay usable after their
// bundle is unloaded, unless the bundle is unloaded together with its loaded objects.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <engine/asset_object.h>
#include <engine/handle.h>
#include <engine/type_registry.h>

#include "assets/bundle_format.h"
#include "assets/description.h"
#include "assets/image.h"

namespace engine {
class Scene;
}

namespace assets {

// Every asset kind is an engine AssetObject: named, reachable by handle, copied by Instantiate.
class Asset : public engine::AssetObject {
public:
    AssetKind Kind() const { return kind_; }
    // True once the bundle was unloaded with its loaded objects; the content is gone then.
    bool Released() const { return released_; }

protected:
    Asset(std::string name, AssetKind kind) : engine::AssetObject(std::move(name)), kind_(kind) {}
    // Drops the content; called by the bundle when it unloads with its loaded objects.
    virtual void Release() { released_ = true; }

private:
    friend class Bundle;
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
    std::shared_ptr<engine::AssetObject> CloneAsset() const override {
        return std::make_shared<TextAsset>(Name(), bytes_);
    }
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
    std::shared_ptr<engine::AssetObject> CloneAsset() const override {
        return std::make_shared<BytesAsset>(Name(), bytes_);
    }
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
    std::shared_ptr<engine::AssetObject> CloneAsset() const override {
        return std::make_shared<Texture>(Name(), image_);
    }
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
    std::shared_ptr<engine::AssetObject> CloneAsset() const override {
        return std::make_shared<SceneAsset>(Name(), description_);
    }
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
    std::shared_ptr<engine::AssetObject> CloneAsset() const override {
        return std::make_shared<ObjectTemplate>(Name(), description_);
    }
    Description description_;
};

// A data asset: an instance of a registered data type with its fields, from JSON
//   {"type": "LevelConfig", "fields": {"speed": 2, "waves": [{"count": 3}], "icon": {"asset": n}}}
// Types derive from DataAsset and register with DataAssets::Register; OnAfterLoad (from
// engine::SerializationHooks) runs after loading and copying.
class DataAsset : public Asset, public engine::SerializationHooks {
public:
    static constexpr AssetKind kKind = AssetKind::Data;
    // The registered data type's name.
    const std::string& TypeName() const;
    // Field access by name, as the engine's type registry does for components.
    void SetField(std::string_view field, const engine::FieldValue& value);
    engine::FieldValue GetField(std::string_view field) const;

protected:
    DataAsset() : Asset({}, kKind) {}

private:
    friend class DataAssets;
    std::shared_ptr<engine::AssetObject> CloneAsset() const override;
    const struct DataTypeInfo* type_ = nullptr;
};

struct DataTypeInfo {
    const engine::RecordInfo* record = nullptr;  // the type's fields, on the derived object
    std::function<std::shared_ptr<DataAsset>()> factory;
    void* (*address)(DataAsset&) = nullptr;  // the derived object the fields are read on
};

class DataAssets {
public:
    template <class T>
    static engine::RecordBuilder<T> Register(std::string name) {
        static_assert(std::is_base_of_v<DataAsset, T> && std::is_default_constructible_v<T>);
        auto builder = engine::TypeRegistry::RegisterRecord<T>(name);
        Add(
            builder.Info(), [] { return std::shared_ptr<DataAsset>(std::make_shared<T>()); },
            [](DataAsset& a) -> void* { return static_cast<T*>(&a); });
        return builder;
    }
    static const DataTypeInfo* Find(std::string_view name);
    // A new asset of the named type with default fields; raises engine::TypeError when unknown.
    static std::shared_ptr<DataAsset> Create(std::string_view type_name, std::string name);
    // Builds a data asset from its JSON form; raises DescriptionError naming the problem, and
    // engine::TypeError / FieldError for unknown types and fields.
    static std::shared_ptr<DataAsset> FromJson(std::span<const std::uint8_t> json,
                                               std::string name);

private:
    static void Add(const engine::RecordInfo& record,
                    std::function<std::shared_ptr<DataAsset>()> factory,
                    void* (*address)(DataAsset&));
};

// Name of a scene asset without folders and without its ".scene" ending.
std::string SceneNameOf(std::string_view asset_name);

}  // namespace assets

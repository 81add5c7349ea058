// Engine objects in bundles: a JSON object {"kind": "material", ...} read by the reader registered
// for its kind into an engine asset (a material, sprite, clip...). The bundle holds it wrapped
// in an ObjectAsset; references {"asset": name} to it resolve to the object itself.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "assets/asset.h"

namespace assets {

class ObjectAsset : public Asset {
public:
    static constexpr AssetKind kKind = AssetKind::Object;
    ObjectAsset(std::string name, std::string kind, std::shared_ptr<engine::AssetObject> object)
        : Asset(std::move(name), kKind), kind_(std::move(kind)), object_(std::move(object)) {}
    const std::string& ObjectKind() const { return kind_; }
    const std::shared_ptr<engine::AssetObject>& Object() const { return object_; }
    template <class T>
    std::shared_ptr<T> As() const {
        return std::dynamic_pointer_cast<T>(object_);
    }

private:
    void Release() override;
    std::shared_ptr<engine::AssetObject> CloneAsset() const override;
    std::string kind_;
    std::shared_ptr<engine::AssetObject> object_;
};

// Where a reader is: names the asset and field in its errors, and resolves references.
class ObjectReader {
public:
    ObjectReader(const nlohmann::json& doc, std::string where)
        : doc_(doc), where_(std::move(where)) {}
    const nlohmann::json& Doc() const { return doc_; }
    const std::string& Where() const { return where_; }
    [[noreturn]] void Fail(const std::string& what) const;

    // The member as a value of the type; its default when absent. Wrong JSON types fail.
    float Number(const nlohmann::json& obj, const char* key, float fallback) const;
    int Integer(const nlohmann::json& obj, const char* key, int fallback) const;
    bool Boolean(const nlohmann::json& obj, const char* key, bool fallback) const;
    std::string Text(const nlohmann::json& obj, const char* key, std::string fallback = {}) const;
    // An array member of at most max_items elements (absent: empty).
    const nlohmann::json& Array(const nlohmann::json& obj, const char* key,
                                std::size_t max_items) const;
    // Exactly n numbers.
    std::vector<float> Numbers(const nlohmann::json& v, std::size_t n) const;
    // A reference {"asset": name} (null: none) to a loaded asset of type T; an object asset
    // gives its object.
    template <class T>
    std::shared_ptr<T> Ref(const nlohmann::json& v) const {
        auto a = ResolveRef(v);
        if (!a) return nullptr;
        auto t = std::dynamic_pointer_cast<T>(a);
        if (!t) Fail("the asset \"" + a->Name() + "\" is not of the expected kind");
        return t;
    }
    std::shared_ptr<engine::AssetObject> ResolveRef(const nlohmann::json& v) const;

private:
    const nlohmann::json& doc_;
    std::string where_;
};

class ObjectKinds {
public:
    using Reader = std::function<std::shared_ptr<engine::AssetObject>(const ObjectReader&)>;
    // Registers (or replaces) the reader of a kind name.
    static void Register(std::string kind, Reader reader);
    static bool Has(std::string_view kind);
    // Reads an object asset; raises DescriptionError naming the problem (also for an unknown
    // kind), after the reader's own checks.
    static std::shared_ptr<ObjectAsset> FromJson(std::span<const std::uint8_t> json,
                                                 std::string name);
};

inline constexpr std::size_t kMaxObjectItems = 1 << 20;  // elements of one array member

}  // namespace assets

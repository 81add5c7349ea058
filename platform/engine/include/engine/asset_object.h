// AssetObject: base of every asset (textures, texts, templates, data assets). Assets are shared:
// whoever holds the std::shared_ptr keeps it; a Handle<AssetObject> turns none once the last
// holder lets go or Destroy was called. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "engine/handle.h"

namespace engine {

class AssetObject : public EngineObject, public std::enable_shared_from_this<AssetObject> {
public:
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    Handle<AssetObject> Self() const { return Handle<AssetObject>(this); }
    // True once destroyed: its handles are none, holders still own the memory.
    bool IsDestroyed() const { return destroyed_; }

protected:
    explicit AssetObject(std::string name = {}) : name_(std::move(name)) {}
    // A new asset with the same content (not yet named); Instantiate names it. Kinds that
    // cannot be copied return nullptr.
    virtual std::shared_ptr<AssetObject> CloneAsset() const = 0;

private:
    friend void Destroy(const std::shared_ptr<AssetObject>& asset);
    friend std::shared_ptr<AssetObject> InstantiateAsset(const AssetObject& original);
    std::string name_;
    bool destroyed_ = false;
};

using AssetHandle = Handle<AssetObject>;

// The asset's handles turn none; its content stays with whoever still holds it.
void Destroy(const std::shared_ptr<AssetObject>& asset);
// A copy named after the original with "(Clone)" appended. Throws StateError for a destroyed
// asset or a kind that cannot be copied.
std::shared_ptr<AssetObject> InstantiateAsset(const AssetObject& original);
template <class T, class = std::enable_if_t<std::is_base_of_v<AssetObject, T>>>
std::shared_ptr<T> Instantiate(const std::shared_ptr<T>& original) {
    if (!original) throw MissingObjectError("the asset to copy is none");
    return std::static_pointer_cast<T>(InstantiateAsset(*original));
}

// Implemented by components, records' owners and data assets that keep state besides their
// registered fields: OnBeforeStore runs before their fields are read for a copy, OnAfterLoad
// after fields were set by loading or copying (before the component's OnCreated).
class SerializationHooks {
public:
    virtual ~SerializationHooks() = default;
    virtual void OnBeforeStore() {}
    virtual void OnAfterLoad() {}
};

namespace detail {
// Run the hook; an exception from it is logged.
void CallBeforeStore(SerializationHooks& hooks);
void CallAfterLoad(SerializationHooks& hooks);
}  // namespace detail

}  // namespace engine

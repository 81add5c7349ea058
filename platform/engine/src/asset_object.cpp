// Asset objects: destroying, copying and the serialization hooks.
#include "engine/asset_object.h"

#include "engine/log.h"

namespace engine {

// Ends and copies assets. A destroyed asset keeps its object but can no longer be copied, and
// destroying it again does nothing. Copying runs the store hook, the clone, the renaming and the
// load hook in that order; an exception from a hook is logged and the copying goes on.
void Destroy(const std::shared_ptr<AssetObject>& asset) {
    if (!asset || asset->destroyed_) return;
    // Set before the slot is released, so a nested Destroy returns at once.
    asset->destroyed_ = true;
    asset->ReleaseSlot();
}

std::shared_ptr<AssetObject> InstantiateAsset(const AssetObject& original) {
    if (original.destroyed_) throw StateError("asset " + original.Name() + " has been destroyed");
    // Hooks are optional, hence the cast. They run before cloning so that what they write reaches
    // the copy.
    if (auto* hooks = dynamic_cast<SerializationHooks*>(const_cast<AssetObject*>(&original)))
        detail::CallBeforeStore(*hooks);
    std::shared_ptr<AssetObject> copy = original.CloneAsset();
    if (!copy) throw StateError("asset " + original.Name() + " cannot be copied");
    copy->name_ = original.Name() + "(Clone)";
    if (auto* hooks = dynamic_cast<SerializationHooks*>(copy.get())) detail::CallAfterLoad(*hooks);
    return copy;
}

void detail::CallBeforeStore(SerializationHooks& hooks) {
    try {
        hooks.OnBeforeStore();
    } catch (...) {
        Log::CurrentException("OnBeforeStore");
    }
}

void detail::CallAfterLoad(SerializationHooks& hooks) {
    try {
        hooks.OnAfterLoad();
    } catch (...) {
        Log::CurrentException("OnAfterLoad");
    }
}

}  // namespace engine

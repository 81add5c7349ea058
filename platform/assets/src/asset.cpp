// Assets of each kind, and instantiation of object templates.
#include "assets/asset.h"

#include <engine/scene.h>

#include "assets/scene_loading.h"

namespace assets {

// Releasing an asset runs the base release first and then drops the payload; the swap with an
// empty vector frees the memory, which clear() need not do. Scene names come from asset names by
// cutting the folder and the extension. A template creates engine objects from its description
// until it is released, then throws.
void TextAsset::Release() {
    Asset::Release();
    std::vector<std::uint8_t>().swap(bytes_);
}

void BytesAsset::Release() {
    Asset::Release();
    std::vector<std::uint8_t>().swap(bytes_);
}

void Texture::Release() {
    Asset::Release();
    image_ = Image{};
}

std::string SceneNameOf(std::string_view asset_name) {
    const auto slash = asset_name.find_last_of('/');
    std::string_view file =
        slash == std::string_view::npos ? asset_name : asset_name.substr(slash + 1);
    // The strict > leaves a file name that is nothing but the extension whole, so the cut cannot
    // yield an empty name.
    if (file.size() > kSceneExtension.size() &&
        SameName(file.substr(file.size() - kSceneExtension.size()), kSceneExtension)) {
        file.remove_suffix(kSceneExtension.size());
    }
    return std::string(file);
}

std::string SceneAsset::SceneName() const {
    return SceneNameOf(Name());
}

engine::ObjectHandle ObjectTemplate::Instantiate(engine::ObjectHandle parent,
                                                 engine::Scene* scene) const {
    if (Released()) throw BundleError("object template " + Name() + " has been unloaded");
    return engine::Instantiate(ToEngineObject(description_), parent, scene);
}

}  // namespace assets

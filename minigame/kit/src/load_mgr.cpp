// LoadMgr: asset requests forwarded to the host's load function, results converted.
#include "kit/load_mgr.h"

namespace Drell::MiniGameBase {
namespace {
// Passes asset requests to a load function supplied by the host and converts what comes back to
// the type the caller wants. The typed loads all go through LoadAsset, wrapping the caller's
// handler in one that casts the asset. The single instance is created on first use; Reset destroys
// it, so references taken from Instance before that must not be kept.
std::unique_ptr<LoadMgr>& Slot() {
    static std::unique_ptr<LoadMgr> instance;
    return instance;
}
}  // namespace

LoadMgr& LoadMgr::Instance() {
    auto& slot = Slot();
    if (!slot) slot = std::make_unique<LoadMgr>();
    return *slot;
}

void LoadMgr::Reset() {
    Slot().reset();
}

void LoadMgr::LoadAsset(const std::string& path, GameLoadDone handler) {
    // With no load function set, the request ends here and the handler is not called.
    if (loadFunc) loadFunc(path, std::move(handler));
}

void LoadMgr::LoadPrefab(const std::string& path,
                         std::function<void(engine::ObjectHandle)> handler) {
    LoadAsset(path, [handler](std::shared_ptr<engine::AssetObject> asset) {
        engine::ObjectHandle copy;
        // A null asset or one of another type leaves the handle empty, and the handler is still
        // told.
        if (auto t = std::dynamic_pointer_cast<assets::ObjectTemplate>(asset))
            copy = t->Instantiate();
        if (handler) handler(copy);
    });
}

void LoadMgr::LoadTexture2D(const std::string& path,
                            std::function<void(std::shared_ptr<assets::Texture>)> handler) {
    LoadAsset(path, [handler](std::shared_ptr<engine::AssetObject> asset) {
        if (handler) handler(std::dynamic_pointer_cast<assets::Texture>(asset));
    });
}

void LoadMgr::LoadText(const std::string& path, std::function<void(std::string)> handler) {
    LoadAsset(path, [handler](std::shared_ptr<engine::AssetObject> asset) {
        if (!handler) return;
        auto text = std::dynamic_pointer_cast<assets::TextAsset>(asset);
        // A failed load gives an empty text, which the caller cannot tell from an empty asset.
        handler(text ? std::string(text->Text()) : std::string());
    });
}

}  // namespace Drell::MiniGameBase

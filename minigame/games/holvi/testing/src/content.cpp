// Loading the packed content.
#include "holvi/testing/content.h"

#include <stdexcept>

#include "assets/engine_kinds.h"
#include "assets/object_asset.h"
#include "holvi/holvi_level_types.h"

namespace CasualGame::Holvi::testing {

// Loads the packed content and instantiates its root template. The level and engine types are
// registered before the bundle is opened. Both functions throw std::runtime_error when their asset
// is missing, so a caller never gets a null bundle.
std::shared_ptr<assets::Bundle> LoadContentBundle() {
    RegisterHolviLevelTypes();
    assets::RegisterEngineKinds();
    auto bundle = assets::Bundle::LoadFromFile(HOLVI_BUNDLE);
    if (!bundle) throw std::runtime_error("content bundle missing: " HOLVI_BUNDLE);
    return bundle;
}

engine::ObjectHandle InstantiateContentRoot(assets::Bundle& bundle) {
    auto root =
        bundle.LoadAsset<assets::ObjectTemplate>("Assets/casualgame/holvi/prefab/holvi.prefab");
    if (!root) throw std::runtime_error("no root template in the content bundle");
    return root->Instantiate();
}

}  // namespace CasualGame::Holvi::testing

// The packed content for tests and benchmarks: the bundle loaded from the build tree and the
// game's root template instantiated from it.
#pragma once

#include <memory>

#include "assets/bundle.h"
#include "engine/scene_object.h"

namespace CasualGame::Holvi::testing {

// The content bundle, loaded (its assets then resolve references from templates).
std::shared_ptr<assets::Bundle> LoadContentBundle();
// The root template "Assets/casualgame/holvi/prefab/holvi.prefab", instantiated as a root.
engine::ObjectHandle InstantiateContentRoot(assets::Bundle& bundle);

}  // namespace CasualGame::Holvi::testing

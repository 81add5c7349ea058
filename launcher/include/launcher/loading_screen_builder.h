// Builds the loading screen's object tree with every widget wired, as the first scene holds it:
// for the demo, hosts without their own scene, and tests.
#pragma once

#include <engine/handle.h>

#include "launcher/launch_loading.h"

namespace Morv {

struct LoadingScreenParts {
    engine::Handle<LaunchLoading> screen;
    engine::Handle<LaunchLoadingFailed> failed;
    engine::Handle<TAspectRatioFitter> fitter;
};

// Creates the tree under a new root "LaunchLoading" in the active scene, as one creation batch
// (the screen's creation sees its fields set). Registers the launcher types when needed.
LoadingScreenParts BuildLoadingScreen();

}  // namespace Morv

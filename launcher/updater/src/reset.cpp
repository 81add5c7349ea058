// Reset of the updater's static state, together with the launcher's.
#include "updater/testing/reset.h"

#include <launcher/testing/reset.h>

#include "updater/assets.h"
#include "updater/bundles.h"
#include "updater/helper.h"

namespace AB::testing {

void ResetUpdaterState() {
    Bundles::ResetState();
    Assets::ResetState();
    Helper::ResetState();
    Morv::testing::ResetLauncherState();
}

}  // namespace AB::testing

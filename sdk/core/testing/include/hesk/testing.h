// Test support: puts every process-wide object of the SDK core back to its first-use state.
#pragma once

namespace Hesk::testing {

// Resets the manager (description, buses, records), the directory, the build-report registry,
// the main-thread queue and the settings. Main thread only, with no request outstanding.
void ResetSdkCoreState();

}  // namespace Hesk::testing

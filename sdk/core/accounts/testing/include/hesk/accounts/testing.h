// Test support: puts the account side's process-wide objects back to their first-use state.
#pragma once

namespace Hesk::testing {

// Forgets the registry and the anonymous proxy, the login values, both authorisation
// singletons, SDKAuth's reply record, the refresh manager and the settings. Main thread only,
// with no request outstanding.
void ResetAccountsState();

}  // namespace Hesk::testing

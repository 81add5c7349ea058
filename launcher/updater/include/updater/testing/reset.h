// Puts the updater's and the launcher's process-wide state back to how it is at process start,
// so that tests (or an engine restart) begin clean.
#pragma once

namespace AB::testing {

void ResetUpdaterState();

}  // namespace AB::testing

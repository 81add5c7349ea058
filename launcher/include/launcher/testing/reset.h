// Puts the launcher's process-wide state back to how it is at process start, so that tests (or
// an engine restart) begin clean.
#pragma once

namespace Morv::testing {

void ResetLauncherState();

}  // namespace Morv::testing

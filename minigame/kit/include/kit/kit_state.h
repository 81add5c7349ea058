// The kit's process-wide state in one place: per-type pools and singletons register a reset here,
// so that a test can bring the whole kit back to its first-use state.
#pragma once

#include <functional>

namespace Drell::MiniGameBase {

// Empties every pool (deleting its free items), drops singletons and the messenger's keys, and
// clears the log cache and the unit-test flag. Items handed out stay with their holders.
void ResetKitState();

namespace detail {
// Adds a reset run by ResetKitState (in registration order, later ones first).
void RegisterKitReset(std::function<void()> reset);
}  // namespace detail

}  // namespace Drell::MiniGameBase

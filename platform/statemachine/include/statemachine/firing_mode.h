// How a machine runs a trigger fired while another transition is still running.
#pragma once

namespace statemachine {

// Immediate: a nested fire runs at once, inside the running transition.
// Queued: a nested fire waits until the running transition has completed.
enum class FiringMode { Immediate = 0, Queued = 1 };

}  // namespace statemachine

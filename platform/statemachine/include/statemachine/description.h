// A machine's description (states, action counts, transitions) and its DOT-language rendering.
#pragma once

#include <string>
#include <vector>

namespace statemachine {

struct TransitionInfo {
    std::string trigger;
    std::string destination;
};

struct StateInfo {
    std::string state;
    int entryActions = 0;
    int exitActions = 0;
    int activateActions = 0;
    std::vector<TransitionInfo> transitions;  // in the order they were permitted
};

struct MachineInfo {
    std::string initialState;
    std::vector<StateInfo> states;  // configured states in configuration order, then bare targets
};

// Renders the description as a directed DOT graph: one node per state, one edge per transition,
// and a point node leading into the initial state.
std::string ToDotGraph(const MachineInfo& info);

}  // namespace statemachine

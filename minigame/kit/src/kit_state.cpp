// Resets of the kit's per-type statics, run in reverse order of registration.
#include "kit/kit_state.h"

#include <vector>

namespace Drell::MiniGameBase {
namespace {

struct KitState {
    std::vector<std::function<void()>> resets;
};

KitState& State() {
    static KitState s;
    return s;
}

}  // namespace

void ResetKitState() {
    // A reset may touch a type's statics for the first time and so register another one.
    auto resets = State().resets;
    for (auto it = resets.rbegin(); it != resets.rend(); ++it) (*it)();
}

namespace detail {
void RegisterKitReset(std::function<void()> reset) {
    State().resets.push_back(std::move(reset));
}
}  // namespace detail

}  // namespace Drell::MiniGameBase

// The animation-event forwarder.
#include "kit/organ_base_component.h"

namespace Drell::MiniGameBase {

// Passes the event on to NotifyLuaEventHandler, or drops it when no handler is set.
void OrganBaseComponent::NotifyLuaEvent(const animation::AnimationEvent& animationEvent) {
    if (NotifyLuaEventHandler) NotifyLuaEventHandler(animationEvent);
}

}  // namespace Drell::MiniGameBase

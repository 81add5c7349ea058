// OrganBaseComponent: typed parameter records for scripts, and the animation event
// "NotifyLuaEvent" handed on to the callback a script set.
#pragma once

#include <animation/animation_clip.h>
#include <engine/component.h>

#include <functional>
#include <vector>

#include "kit/casual_game_tag.h"

namespace Drell::MiniGameBase {

class OrganBaseComponent : public engine::Component {
public:
    std::vector<OrganComponentData> componentSet;
    std::function<void(const animation::AnimationEvent&)> NotifyLuaEventHandler;

    // Calls the handler with the event; nothing without one.
    void NotifyLuaEvent(const animation::AnimationEvent& animationEvent);
};

}  // namespace Drell::MiniGameBase

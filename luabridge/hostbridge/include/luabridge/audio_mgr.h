// RefHot::AudioMgr: turns the host's "RefreshMusicSetting" event into OnValidateAction(bool).
#pragma once

#include <functional>

#include "hotupdate/host_reflection.h"

namespace RefHot {

class AudioMgr {
public:
    // Created on first use, registering OnValidate with the host (itself the listener); a host
    // that is not loaded makes this raise, and the next use tries again.
    static AudioMgr& Instance();
    // Forgets the singleton (tests).
    static void Reset();

    // Calls OnValidateAction with the first element taken as a bool, when both exist.
    void OnValidate(const hotupdate::ReflectArray& objs);

    std::function<void(bool)> OnValidateAction;
};

}  // namespace RefHot

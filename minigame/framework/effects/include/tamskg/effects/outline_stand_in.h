// Stand-in of the platform's per-object outline effect: OutlineEffect on a camera draws the
// outlines registered with it; Outline marks one object. When the camera component is enabled it
// collects the enabled, not yet registered Outline components of the Lua-host framework root's
// hierarchy (not the whole scene); with autoEnableOutlines it re-enables every Outline of that
// hierarchy instead. Main thread only.
#pragma once

#include <vector>

#include "engine/component.h"
#include "engine/handle.h"

namespace CasualGame::lib_Vorlane::ImageEffects {

class OutlineEffect;

class Outline : public engine::Component {
public:
    int color = 0;
    bool eraseRenderer = false;

    static void RegisterType();

protected:
    void OnEnabled() override;
    void OnDisabled() override;
};

class OutlineEffect : public engine::Component {
public:
    bool autoEnableOutlines = false;

    // The enabled effect outlines register with (the last one enabled), or none.
    static OutlineEffect* Instance();
    static void RegisterType();

    void AddOutline(Outline* outline);
    void RemoveOutline(const Outline* outline);
    bool IsRegistered(const Outline* outline) const;
    const std::vector<engine::Handle<Outline>>& Outlines() const { return outlines_; }

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    std::vector<engine::Handle<Outline>> outlines_;
};

}  // namespace CasualGame::lib_Vorlane::ImageEffects

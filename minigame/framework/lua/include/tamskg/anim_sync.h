// Animation-sync helpers of the Lua-host copy: AnimStateSync mirrors one animation-player state
// into plain fields and writes speed and mixer parameter back; SyncParameterMono runs it each
// frame; holder components give scripts named clips, one transition and object lists.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "animation/animation_player.h"
#include "engine/component.h"
#include "engine/math.h"
#include "tamskg/refer.h"
#include "tamskg/udictionary.h"

namespace CasualGame::lib_Vorlane::Helper {

class ISync {
public:
    virtual ~ISync() = default;
    virtual void SyncFrom() = 0;  // source -> mirror
    virtual void SyncTo() = 0;    // mirror -> source
};

class AnimStateSync : public ISync {
public:
    explicit AnimStateSync(std::shared_ptr<animation::PlayerState> state)
        : state_(std::move(state)) {}

    float Speed = 0;
    float NormalizedTime = 0;
    float Time = 0;
    float Duration = 0;
    bool IsActive = false;
    bool IsStopped = false;
    bool IsPlaying = false;
    float paraFloat1 = 0;
    float paraFloat2 = 0;
    float paraFloat3 = 0;  // reserved

    // Copies speed, flags, times and (for a mixer) its parameter.
    void SyncFrom() override;
    // Writes the speed and (for a mixer) the parameter; times and flags stay.
    void SyncTo() override;

    const std::shared_ptr<animation::PlayerState>& State() const { return state_; }

private:
    std::shared_ptr<animation::PlayerState> state_;
};

// Runs its sync: from the source at every Update when autoUpdate, back after every frame's
// updates when autoLateUpdate.
class SyncParameterMono : public engine::Component {
public:
    std::shared_ptr<ISync> sync;
    bool autoUpdate = false;
    bool autoLateUpdate = true;

    static void RegisterType();

protected:
    void Update() override;
    void LateUpdate() override;
};

struct ClipWithRootMotion {
    animation::ClipTransition clip;
    engine::Vector3 localPosition;
    engine::Vector3 localEulerAngles;
};

class TamskClipTransition : public engine::Component {
public:
    TamskGShared::UDictionary<std::string, ClipWithRootMotion> clipDict;
    // The record stored under clipName, or null.
    const ClipWithRootMotion* GetByName(const std::string& clipName) const;
    static void RegisterType();
};

class TamskITransition : public engine::Component {
public:
    animation::ClipTransition transition;
    static void RegisterType();
};

class TamskListRefer : public engine::Component {
public:
    std::vector<TamskGShared::EngineRef> refers;
    static void RegisterType();
};

}  // namespace CasualGame::lib_Vorlane::Helper

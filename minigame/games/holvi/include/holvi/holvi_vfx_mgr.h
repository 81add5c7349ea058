// HolviVfxMgr: effects spawned from the framework's pools under the manager and handed back
// after a while.
#pragma once

#include <optional>
#include <string>

#include "engine/math.h"
#include "engine/task.h"
#include "render/particle_system.h"
#include "tamskg/tamskg.h"

namespace CasualGame::Holvi {

class HolviVfxMgr : public TamskG::TamskMonoSingleton<HolviVfxMgr> {
public:
    static HolviVfxMgr* Instance() { return _Instance(); }

    // An instance of the pool vfxName at the placement, its particles playing, back in its pool
    // after duration seconds. Its particle system, or none (also without such a pool).
    engine::Handle<render::ParticleSystem> PlayVfxForAWhile(
        const std::string& vfxName, float duration, engine::Vector3 pos, engine::Quaternion qua,
        std::optional<engine::Vector3> scaler = std::nullopt);

private:
    engine::Task<void> ReturnLater(engine::ObjectHandle instance, float duration);
};

}  // namespace CasualGame::Holvi

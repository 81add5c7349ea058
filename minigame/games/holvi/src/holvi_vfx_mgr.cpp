// Pooled effects with a timed return.
#include "holvi/holvi_vfx_mgr.h"

#include "engine/transform.h"

namespace CasualGame::Holvi {

engine::Handle<render::ParticleSystem> HolviVfxMgr::PlayVfxForAWhile(
    const std::string& vfxName, float duration, engine::Vector3 pos, engine::Quaternion qua,
    std::optional<engine::Vector3> scaler) {
    // An empty instance is tolerated: nothing plays and the caller gets an empty handle, while the
    // routine started below finds nothing to give back.
    engine::ObjectHandle instance = TamskG::TamskGame::PoolObject(vfxName, pos, qua, OwnerHandle());
    engine::Handle<render::ParticleSystem> particles;
    if (instance) {
        particles = instance->GetComponent<render::ParticleSystem>();
        if (particles) particles->Play();
        // Without a scaler the instance keeps the scale it has on leaving PoolObject.
        if (scaler) instance->GetTransform().SetLocalScale(*scaler);
    }
    StartRoutine(ReturnLater(instance, duration));
    return particles;
}

engine::Task<void> HolviVfxMgr::ReturnLater(engine::ObjectHandle instance, float duration) {
    co_await engine::WaitSeconds(duration);
    // The handle is tested after the wait, since the object can be gone by then.
    if (instance) TamskG::TamskGame::ReturnObject(instance, true);
}

}  // namespace CasualGame::Holvi

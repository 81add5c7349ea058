// InputMgr: the tap that starts play while the level waits in "gamePre".
#pragma once

#include "engine/math.h"
#include "physics3d/collider.h"
#include "physics3d/physics.h"
#include "render/camera.h"
#include "tamskg/tamskg.h"

namespace CasualGame::Holvi {

class InputMgr : public TamskG::TamskMonoSingleton<InputMgr> {
public:
    static InputMgr* Instance() { return _Instance(); }

    engine::Handle<render::Camera> cam;
    engine::RaycastHit raycastHit;

    // A press at a screen point (pixels): starts play when the phase is "gamePre".
    void ClickScreen(engine::Vector3 screenPosition);
    void PressScreen() {}
    void OnBgPointerClick() {}

protected:
    void Start() override;
    void Update() override;
};

}  // namespace CasualGame::Holvi

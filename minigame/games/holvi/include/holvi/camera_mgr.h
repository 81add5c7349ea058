// CameraMgr: the game's main and UI cameras, tweened poses over the level parts, the hole-in
// shake of the camera rig, and bloom/occlusion switched by the published frame rate.
#pragma once

#include <cstdint>

#include "engine/math.h"
#include "engine/task.h"
#include "render/camera.h"
#include "tamskg/effects/fast_bloom.h"
#include "tamskg/effects/fast_ssao.h"
#include "tamskg/tamskg.h"
#include "tween/tween.h"

namespace CasualGame::Holvi {

class CameraMgr : public TamskG::TamskMonoSingleton<CameraMgr> {
public:
    static CameraMgr* Instance() { return _Instance(); }

    engine::Handle<render::Camera> mainCam;
    engine::Handle<render::Camera> uiCam;
    engine::Vector3 targetPos;
    engine::Quaternion targetQua;
    engine::Handle<FastBloom> fastBloom;
    engine::Handle<FastSSAO> fastSsao;
    int32_t fpsSsao1 = 45;
    int32_t fpsSsao2 = 55;
    int32_t fpsBloom1 = 40;
    int32_t fpsBloom2 = 50;
    float initFieldOfView = 60;
    tween::TweenerPtr<engine::Vector3> t1;
    tween::TweenerPtr<float> t2;

    // Pose over a part: 10 up, 7.5 back, pitched 50 degrees; waits the duration.
    engine::Task<void> TranToLevel(engine::Vector3 p, float duration);
    // The same pose without waiting; snaps when the height differs from the manager's by more
    // than 7, and eases both cameras' field of view from 30 to the scene's, adapted to the screen.
    void TranToLevel2(engine::Vector3 p, float duration);
    // Straight down from 10 above; waits the duration.
    engine::Task<void> TranToEnd(engine::Vector3 p, float duration);
    // Straight down from 3.5 above; waits the duration.
    engine::Task<void> TranToStart(engine::Vector3 p, float duration);
    // Jitters mainCam's parent around its current local position; the last offset stays.
    void Shake(float shakeDuration, float shakeAmount, float decreaseFactor);
    void KillTween();
    // Frame-rate handler: switches the effects off below and on above their thresholds.
    void OnFps(int x);

protected:
    void Awake() override;

private:
    void MoveTo(engine::Vector3 pos, engine::Quaternion rot, float duration);
    engine::Task<void> ShakeRoutine(engine::ObjectHandle rig, float duration, float amount,
                                    float decreaseFactor);
};

}  // namespace CasualGame::Holvi

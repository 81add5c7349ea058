// Camera poses and tweens, the rig shake and the frame-rate switching of screen effects.
#include "holvi/camera_mgr.h"

#include <cmath>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/time.h"
#include "engine/transform.h"
#include "tween/render_shortcuts.h"
#include "tween/shortcuts.h"

namespace CasualGame::Holvi {

using engine::Quaternion;
using engine::Vector3;

// The frame-rate subscription waits for the async-init callback, and both lambdas hold a handle
// instead of a raw pointer, so a manager destroyed in the meantime is skipped.
void CameraMgr::Awake() {
    if (auto* game = TamskG::TamskGame::Instance()) {
        game->mainCam(mainCam.Get());
        game->uiCam(uiCam.Get());
    }
    if (mainCam) {
        fastBloom = mainCam->GetComponent<FastBloom>();
        fastSsao = mainCam->GetComponent<FastSSAO>();
        // The scene's starting value, which TranToLevel2 later scales by screen shape and uses as
        // the end of its zoom for both cameras.
        initFieldOfView = mainCam->fieldOfView;
    }
    TamskG::TamskGame::RegisterOnAsyncInited([self = engine::Handle<CameraMgr>(this)] {
        if (!self) return;
        if (auto* bus = TamskG::TamskGame::GetMgr<TamskG::DelegateMgr>())
            bus->Sub<int>(*self.Get(), [self](int x) {
                if (self) self->OnFps(x);
            });
    });
}

// Each effect has two thresholds: below the first it goes off, above the second it comes back, and
// in between it keeps its state. With the first lower than the second, a rate hovering around one
// value does not toggle the effect. The Enabled() tests limit switching and logging to real
// changes.
void CameraMgr::OnFps(int x) {
    if (fastSsao) {
        if (x < fpsSsao1 && fastSsao->Enabled()) {
            fastSsao->SetEnabled(false);
            engine::Log::Info("fast ssao off");
        } else if (x > fpsSsao2 && !fastSsao->Enabled()) {
            fastSsao->SetEnabled(true);
            engine::Log::Info("fast ssao on");
        }
    }
    if (fastBloom) {
        if (x < fpsBloom1 && fastBloom->Enabled()) {
            fastBloom->SetEnabled(false);
            engine::Log::Info("fastBloom off");
        } else if (x > fpsBloom2 && !fastBloom->Enabled()) {
            fastBloom->SetEnabled(true);
            engine::Log::Info("fastBloom on");
        }
    }
}

// Stops the running pose tweens so that an older move cannot go on writing to the transform a new
// one has taken over.
void CameraMgr::KillTween() {
    if (t1) t1->Kill();
    if (t2) t2->Kill();
    t1.reset();
    t2.reset();
}

// pos and rot are relative to the camera's parent, the rig that Shake displaces, so a move and a
// shake can run together. The targets are recorded even when there is no camera to move.
void CameraMgr::MoveTo(Vector3 pos, Quaternion rot, float duration) {
    KillTween();
    targetPos = pos;
    targetQua = rot;
    if (!mainCam) return;
    auto& cam = mainCam->Owner();
    if (duration <= 0) {
        // An instant move lands on the target in this frame.
        cam.GetTransform().SetLocalPosition(pos);
        cam.GetTransform().SetLocalRotation(rot);
        return;
    }
    t1 = tween::DOLocalMove(cam, pos, duration);
    t2 = tween::DOLocalRotateQuaternion(cam, rot, duration);
}

// Looks down at 50 degrees from 10 above and 7.5 behind p. The wait is on time and not on the
// tweens, so the caller resumes after duration even if another move has killed them.
engine::Task<void> CameraMgr::TranToLevel(Vector3 p, float duration) {
    MoveTo({p.x, p.y + 10, p.z - 7.5f}, Quaternion::Euler(50, 0, 0), duration);
    co_await engine::WaitSeconds(duration);
}

void CameraMgr::TranToLevel2(Vector3 p, float duration) {
    const float height = p.y + 10;
    // A height gap above 7 is jumped instead of tweened. With p.y = 0 the height is 10: starting
    // from y = 2 the gap is 8 and the move is instant, from y = 4 it is 6 and the tween runs.
    if (std::fabs(GetTransform().Position().y - height) > 7) duration = 0;
    MoveTo({p.x, height, p.z - 7.5f}, Quaternion::Euler(50, 0, 0), duration);
    // Screen aspect relative to 9:16. A 1080x1920 screen gives k = 1; a 1536x2048 one gives 0.75 /
    // 0.5625 = 1.33, so the zoom starts at 30 / 1.33 = 22.5 degrees.
    const float k =
        (float(engine::Application::ScreenWidth()) / float(engine::Application::ScreenHeight())) /
        0.5625f;
    for (auto* cam : {mainCam.Get(), uiCam.Get()}) {
        if (!cam) continue;
        cam->fieldOfView = 30 / k;
        tween::DOFieldOfView(*cam, initFieldOfView / k, 1);
    }
}

engine::Task<void> CameraMgr::TranToEnd(Vector3 p, float duration) {
    MoveTo({p.x, p.y + 10, p.z}, Quaternion::Euler(90, 0, 0), duration);
    co_await engine::WaitSeconds(duration);
}

engine::Task<void> CameraMgr::TranToStart(Vector3 p, float duration) {
    MoveTo({p.x, p.y + 3.5f, p.z}, Quaternion::Euler(90, 0, 0), duration);
    co_await engine::WaitSeconds(duration);
}

// Shakes the camera's parent, which leaves the camera's own local pose to the tweens; a camera
// without a parent does not shake.
void CameraMgr::Shake(float shakeDuration, float shakeAmount, float decreaseFactor) {
    if (!mainCam) return;
    engine::ObjectHandle rig = mainCam->Owner().Parent();
    if (!rig) return;
    StartRoutine(ShakeRoutine(rig, shakeDuration, shakeAmount, decreaseFactor));
}

engine::Task<void> CameraMgr::ShakeRoutine(engine::ObjectHandle rig, float duration, float amount,
                                           float decreaseFactor) {
    // Offsets are taken from this fixed centre and not from the previous frame, so they do not add
    // up to a drift within one shake.
    const Vector3 centre = rig->GetTransform().LocalPosition();
    while (duration > 0 && rig) {
        rig->GetTransform().SetLocalPosition(centre + engine::Random::InsideUnitSphere() * amount);
        // decreaseFactor speeds up the countdown and leaves the amplitude alone: a duration of 1
        // with factor 2 lasts about half a second. It must be positive for the loop to run out.
        duration -= float(engine::Time::DeltaTime()) * decreaseFactor;
        co_await engine::NextFrame();
    }
}

}  // namespace CasualGame::Holvi

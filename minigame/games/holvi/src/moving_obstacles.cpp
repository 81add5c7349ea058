// Ping-pong scale and position wave, constant rotation.
#include "holvi/moving_obstacles.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/time.h"
#include "engine/transform.h"

namespace CasualGame::Holvi {

// Triangle wave between 0 and length with a period of 2 * length. For length 2, t = 3 gives 2 - |3
// - 2| = 1, on the way down. A negative t is first moved up by one period, so -1 also gives 1.
float CObjectPingPong::PingPong(float t, float length) {
    if (length <= 0) return 0;
    float m = std::fmod(t, 2 * length);
    if (m < 0) m += 2 * length;
    return length - std::fabs(m - length);
}

void CObjectPingPong::Start() {
    // Taken before any scaling: ApplyScale multiplies this base, not the current scale, so the
    // factors don't build up from frame to frame.
    startScale = GetTransform().LocalScale();
    if (ScaleOnOff) ApplyScale();
    StartRoutine(StartScaleAfterDelay());
    StartRoutine(StartPositionAfterDelay());
    if (time <= 0) engine::Log::Error("请输入正确的渐变时间");
}

// The flag holds back the scale part of Update until the delay has passed; the position delay runs
// separately.
engine::Task<void> CObjectPingPong::StartScaleAfterDelay() {
    co_await engine::WaitSeconds(ScaleStartTime);
    isScaleStart = true;
}

engine::Task<void> CObjectPingPong::StartPositionAfterDelay() {
    co_await engine::WaitSeconds(PositionStartTime);
    isPositionStart = true;
}

void CObjectPingPong::ApplyScale() {
    engine::Vector3 s = startScale;
    if (XScaleOnOff) s.x *= TimeValue;
    if (YScaleOnOff) s.y *= TimeValue;
    if (ZScaleOnOff) s.z *= TimeValue;
    GetTransform().SetLocalScale(s);
}

void CObjectPingPong::Update() {
    // Leaves before the divisions by time below, and switches both effects off for good.
    if (time <= 0) {
        ScaleOnOff = false;
        PositionOnOff = false;
        return;
    }
    const float now = float(engine::Time::GameTime());
    if (ScaleOnOff && isScaleStart) {
        // Scale is applied before the position part overwrites the shared TimeValue.
        TimeValue = PingPong(now + ScaleStartTime, time) / time;
        ApplyScale();
    }
    if (PositionOnOff && isPositionStart) {
        TimeValue = PingPong(now + PositionStartTime, time) / time;
        if (startPos && endPos) {
            // Both markers are read anew each frame, so the path follows them if they move.
            engine::Vector3 a = startPos->GetTransform().Position();
            engine::Vector3 b = endPos->GetTransform().Position();
            GetTransform().SetPosition(a + (b - a) * std::clamp(TimeValue, 0.f, 1.f));
        }
    }
}

void CObjectRotate::Update() {
    const float dt = float(engine::Time::DeltaTime());
    // Speeds are per second; the frame time makes the rotation independent of the frame rate.
    GetTransform().Rotate(engine::Vector3{m_fXRotateSpeed, m_fYRotateSpeed, m_fZRotateSpeed} * dt);
}

}  // namespace CasualGame::Holvi

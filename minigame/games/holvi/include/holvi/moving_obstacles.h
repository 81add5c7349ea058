// Moving obstacles of the level parts: CObjectPingPong (scale and position swinging on a
// triangle wave) and CObjectRotate (constant spin about the object's own axes).
#pragma once

#include "engine/component.h"
#include "engine/math.h"
#include "engine/scene_object.h"
#include "engine/task.h"

namespace CasualGame::Holvi {

class CObjectPingPong : public engine::Component {
public:
    float time = 1;  // half period, seconds
    bool ScaleOnOff = false;
    bool XScaleOnOff = false;
    bool YScaleOnOff = false;
    bool ZScaleOnOff = false;
    bool PositionOnOff = false;
    float ScaleStartTime = 0;
    float PositionStartTime = 0;
    engine::ObjectHandle startPos;
    engine::ObjectHandle endPos;

    float TimeValue = 0;
    bool isScaleStart = false;
    bool isPositionStart = false;
    engine::Vector3 startScale;

    // L - |(t mod 2L) - L|: rises from 0 to L and falls back over 2L.
    static float PingPong(float t, float length);

protected:
    void Start() override;
    void Update() override;

private:
    void ApplyScale();
    engine::Task<void> StartScaleAfterDelay();
    engine::Task<void> StartPositionAfterDelay();
};

class CObjectRotate : public engine::Component {
public:
    float m_fXRotateSpeed = 0;  // degrees per second
    float m_fYRotateSpeed = 0;
    float m_fZRotateSpeed = 0;

protected:
    void Update() override;
};

}  // namespace CasualGame::Holvi

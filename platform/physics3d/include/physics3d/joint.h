// Hinge and fixed joints between its object's body and another body (or the world). A joint
// stops acting while its object is inactive and breaks past breakForce, calling OnJointBreak on
// its object and removing itself.
#pragma once

#include <limits>

#include <engine/component.h>
#include <engine/handle.h>
#include <engine/math.h>

namespace engine {

class Rigidbody;

class Joint : public Component {
public:
    Handle<Rigidbody> connectedBody;  // none: the world
    Vector3 anchor{};                 // in this object's local space
    float breakForce = std::numeric_limits<float>::infinity();

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override;

private:
    friend struct Physics3DAccess;
    void* constraint_ = nullptr;
    void* built_a_ = nullptr;
    void* built_b_ = nullptr;
};

class HingeJoint : public Joint {
public:
    Vector3 axis{1, 0, 0};  // local
};

class FixedJoint : public Joint {};

}  // namespace engine

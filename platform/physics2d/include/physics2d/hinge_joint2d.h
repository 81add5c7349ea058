// HingeJoint2D: pins its object's body to another body or, without one, to a point of the world;
// the bodies may turn about the pin. It stops acting while its object is inactive, and breaks
// (calling OnJointBreak2D on its object) when the force it needs exceeds breakForce.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include <engine/component.h>
#include <engine/handle.h>
#include <engine/math.h>

namespace engine {

class Rigidbody2D;

class Joint2D : public Component {
public:
    Handle<Rigidbody2D> connectedBody;  // none: the world
    float breakForce = std::numeric_limits<float>::infinity();
    // The force the joint applied in the last step.
    float ReactionForce() const { return reaction_force_; }

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override;

private:
    friend struct Physics2DAccess;
    void* joint_ = nullptr;
    void* built_a_ = nullptr;
    void* built_b_ = nullptr;
    float reaction_force_ = 0;
    size_t list_index_ = SIZE_MAX;  // place in the world's joint list
    // The own object's body as last looked up, valid while the world's bodies are unchanged.
    Handle<Rigidbody2D> own_body_;
    uint64_t own_body_version_ = 0;
};

class HingeJoint2D : public Joint2D {
public:
    Vector2 anchor{};           // on this body, in its object's local space
    Vector2 connectedAnchor{};  // on the connected body (local), or a world point without one
    bool autoConfigureConnectedAnchor = true;
};

}  // namespace engine
